/*
 * A text view that acts as its own delegate: each edit recounts the text, recolours the counter
 * and tells the callback whether the limit is passed. Layout keeps the counter in the corner while
 * the text scrolls.
 */
#include "sharing/KWLWeiBoEditTextView.h"

#include "platform/foundation/Utf16.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

namespace {
const ui::Color kGrey = ui::Color::grayColor();
std::string counter(std::size_t count) { return std::to_string(count) + "/" + std::to_string(KWLWeiBoEditTextView::kLimit); }
}  // namespace

// Views must be made here: the constructor has no shared_ptr to itself to set as delegate, and
// without one the counter would stay at "0/120".
std::shared_ptr<KWLWeiBoEditTextView> KWLWeiBoEditTextView::make(const ui::Rect& frame) {
  auto view = std::make_shared<KWLWeiBoEditTextView>(frame);
  view->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(view));
  return view;
}

KWLWeiBoEditTextView::KWLWeiBoEditTextView(const ui::Rect& frame) : ui::TextView(frame) {
  letterNumL_ = std::make_shared<ui::Label>();
  letterNumL_->setTextAlignment(ui::TextAlignment::Center);
  letterNumL_->setFont(ui::Font::systemFont(14));
  letterNumL_->setTextColor(kGrey);
  letterNumL_->setText(counter(0));
  addSubview(letterNumL_);
}

std::size_t KWLWeiBoEditTextView::letterCount() const { return foundation::utf16Length(text()); }

ui::AttributedString KWLWeiBoEditTextView::counterText(std::size_t count, const ui::Color& grey) {
  ui::TextAttributes number;
  // Only the number changes colour: 120 is still grey, 121 is red before a grey "/120".
  number.foregroundColor = count > kLimit ? ui::Color::redColor() : grey;
  ui::TextAttributes rest;
  rest.foregroundColor = grey;
  ui::AttributedString text(std::to_string(count), number);
  text.append("/" + std::to_string(kLimit), rest);
  return text;
}

void KWLWeiBoEditTextView::textViewDidChange(ui::TextView&) {
  const std::size_t count = letterCount();
  letterNumL_->setAttributedText(counterText(count, kGrey));
  if (callback_) callback_(count > kLimit);
}

void KWLWeiBoEditTextView::layoutSubviews() {
  ui::TextView::layoutSubviews();
  // The width is measured for "120/120" plus 10 points, so the label does not shift as digits are
  // added.
  const double w = ui::TextLayout::measure("120/120", letterNumL_->font()).width;
  const auto f = frame();
  // Subviews scroll with the content, so the offset is added back: at height 130 and offset 40, y
  // is 130 - 20 + 40 = 150.
  letterNumL_->setFrame({f.width() - (w + 10) + contentOffset().x, f.height() - 20 + contentOffset().y, w + 10, 20});
}
