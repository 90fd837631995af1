/*
 * Builds the bar in two steps, then turns taps and typed line breaks into actions for the
 * delegate. create() makes the object and runs build(), which adds the field and the buttons of
 * the chosen variant. Edits pass through shouldChangeCharacters(), which keeps the send button in
 * step with the text. Buttons and line breaks meet in perform(), where a blocked account is turned
 * away before the delegate is asked for anything.
 */
#include "chat/KWLChatTextView.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "chat/KWLChatVCTextField.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

std::shared_ptr<KWLChatTextView> KWLChatTextView::create(const ui::Rect& frame, int type) {
  auto bar = std::make_shared<KWLChatTextView>(frame, type);
  // build() calls shared_from_this(), which needs an owning shared_ptr, so it runs here and not in
  // the constructor.
  bar->build();
  return bar;
}

// An unknown variant is stored as Plain: 7 becomes 1, so chatTextType() reports 1.
KWLChatTextView::KWLChatTextView(const ui::Rect& frame, int type)
    : ui::View(frame), type_(type == WithBroadcast || type == WithGift ? type : Plain) {}

void KWLChatTextView::build() {
  // A second run would add another set of subviews over the first.
  if (built_) return;
  built_ = true;
  setBackgroundColor(ui::Color::rgb255(241, 241, 241));
  layer().setBorderWidth(0.5);
  layer().setBorderColor(ui::Color::rgb255(214, 214, 214));

  textView_ = std::make_shared<KWLChatVCTextField>();
  textView_->setFont(KWLConfig::baseRegularFontWithSize(16));
  textView_->setReturnKeyType(ui::ReturnKeyType::Send);
  textView_->layer().setBorderWidth(0.5);
  textView_->layer().setBorderColor(ui::Color::rgb255(153, 153, 153));
  textView_->layer().setCornerRadius(3);
  textView_->layer().setMasksToBounds(true);
  textView_->setBackgroundColor(ui::Color::rgb255(254, 254, 254));
  textView_->setPlaceholder(KWLLocalizedString("说点什么"));
  ui::TextAttributes placeholder;
  placeholder.font = KWLConfig::baseRegularFontWithSize(16);
  placeholder.foregroundColor = ui::Color::rgb255(153, 153, 153);
  textView_->setAttributedPlaceholder(ui::AttributedString(KWLLocalizedString("说点什么"), placeholder));
  // The cast goes sideways from the view's side of the object to its TextFieldDelegate base, which
  // needs a dynamic cast.
  textView_->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
  addSubview(textView_);

  // The bar owns the buttons and the buttons hold these handlers; a strong pointer would form a
  // cycle and keep the bar alive.
  std::weak_ptr<KWLChatTextView> weak = std::static_pointer_cast<KWLChatTextView>(shared_from_this());
  sendMessageButton_ = std::make_shared<ui::Button>();
  sendMessageButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  sendMessageButton_->layer().setCornerRadius(3);
  sendMessageButton_->setTitle(KWLLocalizedString("发送"));
  sendMessageButton_->setTitleColor(ui::Color::whiteColor());
  sendMessageButton_->setTitleColor(ui::Color::whiteColor().withAlpha(0.3), ui::ControlStates::Disabled);
  // The field starts empty, so there is nothing to send until the first edit.
  sendMessageButton_->setEnabled(false);
  sendMessageButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->perform(Action::Send);
  });
  addSubview(sendMessageButton_);

  const auto roundButton = [](const char* image) {
    auto button = std::make_shared<ui::Button>();
    button->layer().setCornerRadius(15);
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(ui::Color::rgb255(214, 214, 214));
    button->setImage(ui::Image::named(image));
    return button;
  };
  if (type_ == WithBroadcast) {
    broadcastButton_ = roundButton("btn_chat_broadcast");
    broadcastButton_->setImageEdgeInsets({9, 6, 9, 6});
    broadcastButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto self = weak.lock()) self->perform(Action::Broadcast);
    });
    addSubview(broadcastButton_);
  }
  if (type_ == WithGift) {
    giftButton_ = roundButton("btn_chat_gift");
    giftButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
      if (auto self = weak.lock()) self->perform(Action::Gift);
    });
    addSubview(giftButton_);
  }
  setNeedsLayout();
}

void KWLChatTextView::layoutSubviews() {
  ui::View::layoutSubviews();
  // The subviews are null until build() has run.
  if (!built_) return;
  // With w = 375 the plain field spans 10 to 305 and the send button 315 to 365. The gift variant
  // ends the field at 265, puts send at 275 to 325 and the gift button at 335 to 365.
  const double w = bounds().width();
  // The elements keep the bar's top line when the bar grows over the keyboard.
  switch (type_) {
    case WithBroadcast:
      textView_->setFrame({50, 7, w - 120, 30});
      sendMessageButton_->setFrame({w - 60, 7, 50, 30});
      broadcastButton_->setFrame({10, 7, 30, 30});
      break;
    case WithGift:
      textView_->setFrame({10, 7, w - 120, 30});
      sendMessageButton_->setFrame({w - 100, 7, 50, 30});
      giftButton_->setFrame({w - 40, 7, 30, 30});
      break;
    default:
      textView_->setFrame({10, 7, w - 80, 30});
      sendMessageButton_->setFrame({w - 60, 7, 50, 30});
      break;
  }
}

void KWLChatTextView::clearText() {
  if (textView_) textView_->setText("");
}

// Focus normally sits in the field and not in the bar itself, so the request is passed down while
// the field holds it.
bool KWLChatTextView::resignFirstResponder() {
  if (textView_ && textView_->isFirstResponder()) return textView_->resignFirstResponder();
  return ui::View::resignFirstResponder();
}

void KWLChatTextView::chatTextShowError(const std::string& text) {
  if (auto d = delegate_.lock()) d->chatTextShowError(text);
}

bool KWLChatTextView::shouldChangeCharacters(ui::TextField& field, foundation::TextRange range,
                                             const std::string& replacement) {
  if (replacement == "\n") {
    if (field.text().empty()) return true;
    perform(Action::Send);
    return false;
  }
  // The edit has not been applied yet, so the resulting text is worked out here. Deleting the one
  // character of "a" gives "", which disables the send button although the field still reads "a".
  const std::string after = foundation::utf16Replace(field.text(), range.location, range.length, replacement);
  sendMessageButton_->setEnabled(!after.empty() && enableReturnKey_);
  return true;
}

bool KWLChatTextView::textFieldShouldReturn(ui::TextField& field) {
  // The return key is a line break typed into the field.
  if (!field.text().empty()) perform(Action::Send);
  return false;
}

// The refusal also travels through the delegate, so without a live delegate a tap has no effect
// and the send button keeps its state.
void KWLChatTextView::perform(Action action) {
  if (KWLUtility::blockListUser()) {
    chatTextShowError(KWLLocalizedString("您的账户已被封停"));
    return;
  }
  auto d = delegate_.lock();
  if (!d) return;
  switch (action) {
    case Action::Send:
      // Disabled before the delegate runs, so the same text is not sent by a second tap; the next
      // edit that leaves text can enable it again. The text itself stays until clearText() or
      // another edit.
      sendMessageButton_->setEnabled(false);
      d->chatTextSendMessage(textView_->text());
      break;
    case Action::Broadcast:
      d->chatTextCreateBroadcast();
      break;
    case Action::Gift:
      d->chatTextShowGift();
      break;
  }
}
