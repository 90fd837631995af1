#include "app/ui/KWLPlaceholdTextView.h"

#include <algorithm>

#include "app/ui/KWLConfig.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

namespace {
// Where the placeholder starts: the text's own inset from the top and its line padding
// from the left, so the placeholder sits on the first line of text.
constexpr double kPlaceholderX = 5;
constexpr double kPlaceholderY = 8;
}  // namespace

KWLPlaceholdTextView::KWLPlaceholdTextView() { commonInit(); }
KWLPlaceholdTextView::KWLPlaceholdTextView(const ui::Rect& frame) : ui::TextView(frame) { commonInit(); }

KWLPlaceholdTextView::~KWLPlaceholdTextView() { textDidChangeObserver_.reset(); }

void KWLPlaceholdTextView::commonInit() {
  setBackgroundColor(ui::Color::clearColor());
  auto label = std::make_shared<ui::Label>();
  label->setBackgroundColor(ui::Color::clearColor());
  label->setNumberOfLines(0);
  label->setTextColor(myPlaceholderColor_);
  addSubview(label);
  placeholderLabel_ = label;
  setFont(KWLConfig::fontWithSize(15));
  // Only this view's own edits: other text views post the same name.
  textDidChangeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      ui::kTextViewTextDidChangeNotification, static_cast<const ui::TextView*>(this),
      [this](const foundation::Notification&) { updatePlaceholderVisibility(); });
  updatePlaceholderVisibility();
}

void KWLPlaceholdTextView::setMyPlaceholder(std::string placeholder) {
  myPlaceholder_ = std::move(placeholder);
  if (auto label = placeholderLabel()) label->setText(myPlaceholder_);
  setNeedsLayout();
}

void KWLPlaceholdTextView::setMyPlaceholderColor(ui::Color color) {
  myPlaceholderColor_ = std::move(color);
  if (auto label = placeholderLabel()) label->setTextColor(myPlaceholderColor_);
}

void KWLPlaceholdTextView::setFont(ui::Font font) {
  ui::TextView::setFont(font);
  if (auto label = placeholderLabel()) label->setFont(std::move(font));
  setNeedsLayout();
}

void KWLPlaceholdTextView::setText(std::string text) {
  ui::TextView::setText(std::move(text));
  updatePlaceholderVisibility();
}

void KWLPlaceholdTextView::setAttributedText(std::optional<ui::AttributedString> text) {
  ui::TextView::setAttributedText(std::move(text));
  updatePlaceholderVisibility();
}

void KWLPlaceholdTextView::setMarkedText(const std::string& text) {
  ui::TextView::setMarkedText(text);
  updatePlaceholderVisibility();
}

void KWLPlaceholdTextView::unmarkText() {
  ui::TextView::unmarkText();
  updatePlaceholderVisibility();
}

void KWLPlaceholdTextView::updatePlaceholderVisibility() {
  if (auto label = placeholderLabel()) label->setHidden(!text().empty() || !markedText().empty());
}

void KWLPlaceholdTextView::layoutSubviews() {
  ui::TextView::layoutSubviews();
  auto label = placeholderLabel();
  if (!label) return;
  const double width = std::max(0.0, frame().width() - 2 * kPlaceholderX);
  // The whole placeholder at that width, however many lines it takes.
  const double height = ui::TextLayout::measure(myPlaceholder_, label->font(), width, 0).height;
  label->setFrame({kPlaceholderX, kPlaceholderY, width, height});
  // Text set through the toolkit's own setters (not ours) still settles here.
  updatePlaceholderVisibility();
}
