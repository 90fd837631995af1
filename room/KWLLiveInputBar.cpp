/*
 * Builds the bar's views, decides what its one button says and does, and keeps the bar on top of
 * the keyboard. Taps on the button and the return key meet in sendText, which starts the indicator
 * and then calls the delegate. The button title is derived from active_, the text and the
 * indicator, so updateButtonTitle has to run after one of them changes. The bar is built with
 * make() and placed with attatchToView; without a host, placeAbove does nothing.
 */
#include "room/KWLLiveInputBar.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLKeyboardMan.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "room/KWLPlayerInputBar.h"

namespace {
constexpr double kField = 30;
constexpr double kButtonWidth = 45;
}  // namespace

std::shared_ptr<KWLLiveInputBar> KWLLiveInputBar::make() {
  // Construction takes two steps because setUp hands out weak references to the bar, and those
  // need an owning shared_ptr to exist already.
  std::shared_ptr<KWLLiveInputBar> bar(new KWLLiveInputBar());
  bar->setUp();
  return bar;
}

KWLLiveInputBar::KWLLiveInputBar() : ui::View(ui::Rect{0, 0, ui::Screen::main().bounds().width(), kHeight}) {}

// Defined here because the header only forward-declares KWLKeyboardMan, and destroying the
// unique_ptr member needs the complete type.
KWLLiveInputBar::~KWLLiveInputBar() = default;

void KWLLiveInputBar::setUp() {
  topLine_ = std::make_shared<ui::View>(ui::Rect{});
  topLine_->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0.1));
  addSubview(topLine_);

  // The field looks like the room's comment field.
  textField_ = std::make_shared<ui::TextField>(ui::Rect{0, 0, 100, kField});
  textField_->setFont(KWLConfig::baseRegularFontWithSize(14));
  textField_->setTextColor(ui::Color::rgb255(50, 50, 50));
  textField_->setTintColor(ui::Color::whiteColor());
  textField_->setBackgroundColor(KWLPlayerInputBar::textFieldNormalColor());
  textField_->layer().setCornerRadius(4);
  textField_->setClipsToBounds(true);
  textField_->setReturnKeyType(ui::ReturnKeyType::Send);
  textField_->setKeyboardAppearance(ui::KeyboardAppearance::Dark);
  textField_->setLeftView(std::make_shared<ui::View>(ui::Rect{0, 0, 5, kField}));
  textField_->setLeftViewMode(ui::TextFieldViewMode::Always);
  ui::TextAttributes placeholder;
  placeholder.foregroundColor = ui::Color::rgba(1, 1, 1, 0.2);
  placeholder.font = KWLConfig::baseRegularFontWithSize(14);
  textField_->setAttributedPlaceholder(ui::AttributedString(KWLLocalizedString("说点什么"), placeholder));
  textField_->setDelegate(weakAs<ui::TextFieldDelegate>());
  addSubview(textField_);

  button_ = std::make_shared<ui::Button>(ui::Rect{0, 0, kButtonWidth, kField});
  button_->titleLabel().setFont(KWLConfig::baseRegularFontWithSize(14));
  button_->setTitleColor(ui::Color::rgba(1, 1, 1, 0.7));
  indicator_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  button_->addSubview(indicator_);
  addSubview(button_);

  // The closures are stored in objects the bar owns, so a strong reference in them would form a
  // cycle and keep the bar alive.
  std::weak_ptr<KWLLiveInputBar> weak = weakAs<KWLLiveInputBar>();
  button_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->buttonTapped();
  });
  textField_->addTextChangeObserver([weak](const std::string&) {
    if (auto self = weak.lock()) self->updateButtonTitle();
  });

  keyboardMan_ = std::make_unique<KWLKeyboardMan>();
  keyboardMan_->setAnimateWhenKeyboardAppear([weak](double keyboardHeight, double) {
    auto self = weak.lock();
    // A keyboard raised for some other field is ignored: it neither activates nor lifts this bar.
    if (!self || !self->textField_->isFirstResponder()) return;
    if (!self->active_) self->setActive(true);
    self->placeAbove(keyboardHeight);
  });
  keyboardMan_->setAnimateWhenKeyboardDisappear([weak](double) {
    auto self = weak.lock();
    if (!self) return;
    if (self->active_) self->setActive(false);
    self->placeAbove(0);
  });
  updateButtonTitle();
}

void KWLLiveInputBar::attatchToView(ui::View& view) {
  host_ = &view;
  setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
  view.addSubview(sharedAs<ui::View>());
  placeAbove(0);
}

void KWLLiveInputBar::placeAbove(double lift) {
  if (!host_) return;
  // With a host 667 points high and a 216-point keyboard, the bar's top is at 667 - 50 - 216 =
  // 401.
  const ui::Rect b = host_->bounds();
  setFrame({0, b.height() - kHeight - lift, b.width(), kHeight});
}

void KWLLiveInputBar::setActive(bool active) {
  // Set before the responder changes, because the keyboard callbacks test active_ and would
  // otherwise call back into setActive.
  active_ = active;
  if (active) {
    if (!textField_->isFirstResponder()) textField_->becomeFirstResponder();
  } else {
    stopIndicationAniamiton();
    endEditing(true);
  }
  updateButtonTitle();
}

void KWLLiveInputBar::clearText() {
  textField_->setText("");
  updateButtonTitle();
}

void KWLLiveInputBar::startIndicatorAnimation() {
  button_->setTitle(std::string());
  indicator_->startAnimating();
}

void KWLLiveInputBar::stopIndicationAniamiton() {
  // The indicator must stop first: updateButtonTitle leaves the title alone while it is animating.
  indicator_->stopAnimating();
  updateButtonTitle();
}

// "发送" while there is text or the bar is active, "分享" otherwise; nothing while sending.
void KWLLiveInputBar::updateButtonTitle() {
  if (indicator_->isAnimating()) return;
  const bool send = active_ || !textField_->text().empty();
  button_->setTitle(KWLLocalizedString(send ? "发送" : "分享"));
}

void KWLLiveInputBar::buttonTapped() {
  const std::string text = textField_->text();
  if (!text.empty()) {
    sendText(text);
    return;
  }
  // An active bar without text has nothing to send and does not offer sharing, so the tap is
  // dropped.
  if (active_) return;
  if (auto d = delegate_.lock()) d->liveInputBarShare(*this);
}

void KWLLiveInputBar::sendText(const std::string& text) {
  if (text.empty()) return;
  // The delegate is checked before the indicator starts, so a bar without one does not begin a
  // spin that nobody would end.
  auto d = delegate_.lock();
  if (!d) return;
  startIndicatorAnimation();
  d->liveInputBarSendText(*this, text);
}

bool KWLLiveInputBar::textFieldShouldReturn(ui::TextField& field) {
  const std::string trimmed = kwl_trim(field.text());
  if (!trimmed.empty()) sendText(trimmed);
  return false;
}

void KWLLiveInputBar::layoutSubviews() {
  const double w = bounds().width();
  const double y = (kHeight - kField) / 2;
  topLine_->setFrame({10, 0, std::max(0.0, w - 20), 0.5});
  button_->setFrame({w - 10 - kButtonWidth, y, kButtonWidth, kField});
  indicator_->setCenter({kButtonWidth / 2, kField / 2});
  // For a bar 375 points wide the button starts at 375 - 10 - 45 = 320, and the field spans 10 to
  // 310.
  const double left = 10, right = button_->frame().x() - 10;
  textField_->setFrame({left, y, std::max(0.0, right - left), kField});
}
