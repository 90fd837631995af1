/*
 * Keeps a text field and send button at the bottom of a host view and lifts them with the
 * keyboard. Text from the button or the return key goes through one gate, sendText, and on to the
 * owner's block. The bar doesn't post anything or clear itself: the owner drives the sending state
 * with the indicator methods. Create it with load and then attach it, since keyboard events are
 * ignored until there is a host view.
 */
#include "photos/KWLPhotoCommentInputBar.h"

#include "app/core/KWLUtility.h"
#include "app/core/NSString+KWLAddition.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIView+KWLAdditions.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

// Setup is a separate step because it calls shared_from_this, which doesn't work until a
// shared_ptr owns the bar. A bar made by the constructor alone has no actions or keyboard
// handling.
std::shared_ptr<KWLPhotoCommentInputBar> KWLPhotoCommentInputBar::load() {
  auto bar = std::make_shared<KWLPhotoCommentInputBar>();
  bar->setUp();
  return bar;
}

// The 375-point width is provisional; attaching resizes the bar to its host and layoutSubviews
// recomputes the children.
KWLPhotoCommentInputBar::KWLPhotoCommentInputBar() : ui::View(ui::Rect(0, 0, 375, kHeight)) {
  setBackgroundColor(ui::Color::rgb255(245, 245, 245));
  textField_ = std::make_shared<ui::TextField>(ui::Rect(8, 8, 375 - 8 - 70 - 8, 34));
  textField_->setBackgroundColor(ui::Color::whiteColor());
  textField_->setFont(ui::Font::systemFont(14));
  textField_->setAccessibilityIdentifier("comments.field");
  sendButton_ = std::make_shared<ui::Button>(ui::Rect(375 - 8 - 62, 8, 62, 34));
  sendButton_->setBackgroundColor(KWLConfig::defaultTintColor());
  sendButton_->titleLabel().setFont(ui::Font::systemFont(15));
  sendButton_->setAccessibilityIdentifier("comments.send");
  indicator_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::White);
  indicator_->setFrame(sendButton_->frame());
  addSubview(textField_);
  addSubview(sendButton_);
  // Added after the button and given the same frame, so the spinner appears on top of it.
  addSubview(indicator_);
}

void KWLPhotoCommentInputBar::setUp() {
  kwl_addCornorWithRadius(*textField_, 3, ui::Color::clearColor(), 0);
  textField_->setPlaceholder(KWLLocalizedString("说点什么"));
  // An empty 5-point view that serves as left padding for the text.
  textField_->setLeftView(std::make_shared<ui::View>(ui::Rect(0, 0, 5, 20)));
  textField_->setLeftViewMode(ui::TextFieldViewMode::Always);
  kwl_addCornorWithRadius(*sendButton_, 3, ui::Color::clearColor(), 0);
  auto self = std::static_pointer_cast<KWLPhotoCommentInputBar>(shared_from_this());
  std::weak_ptr<KWLPhotoCommentInputBar> weak = self;
  textField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
  sendButton_->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->sendTextAction();
  });
  // Edits by the user recolour the button; text set by code does not.
  textField_->addAction(ui::ControlEvent::EditingChanged, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->updateSendColour();
  });
  keyboardMan_ = std::make_unique<KWLKeyboardMan>();
  keyboardMan_->setAnimateWhenKeyboardAppear([weak](double height, double) {
    auto s = weak.lock();
    if (!s || !s->attachedView_) return;
    // Set directly instead of through setActive, since the keyboard is already appearing and the
    // field needs no further request for focus.
    s->active_ = true;
    s->placeAt(height);
  });
  keyboardMan_->setAnimateWhenKeyboardDisappear([weak](double) {
    auto s = weak.lock();
    if (!s || !s->attachedView_) return;
    s->setActive(false);
    s->placeAt(0);
  });
  updateSendColour();
  // Also gives the button its initial title, which the constructor leaves unset.
  stopIndicationAniamiton();
}

void KWLPhotoCommentInputBar::updateSendColour() {
  // Only the colour shows that there is nothing to send; the button stays enabled and sendText
  // rejects empty text.
  sendButton_->setTitleColor(textField_->text().empty() ? ui::Color::rgb255(242, 141, 141) : ui::Color::whiteColor());
}

void KWLPhotoCommentInputBar::attachToView(ui::View& view) {
  // A raw pointer without ownership: later placements read the host's bounds through it, so the
  // host must still exist then.
  attachedView_ = &view;
  view.addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
  placeAt(0);
}

void KWLPhotoCommentInputBar::placeAt(double keyboardHeight) {
  if (!attachedView_) return;
  const ui::Rect b = attachedView_->bounds();
  // The bar's bottom edge rests on the keyboard's top. In a 667-point view with a 260-point
  // keyboard it ends at y = 407.
  setFrame({0, b.size.height - kHeight - keyboardHeight, b.size.width, kHeight});
  // Lays out the children immediately, so they move together with the bar inside the keyboard's
  // animation.
  layoutIfNeeded();
}

void KWLPhotoCommentInputBar::layoutSubviews() {
  const double w = bounds().size.width;
  // Leaves 8 points at each side and between the two controls. At 375 points the field is 289 wide
  // and ends at 297, and the button starts at 305.
  textField_->setFrame({8, 8, w - 8 - 62 - 8 - 8, 34});
  sendButton_->setFrame({w - 8 - 62, 8, 62, 34});
  indicator_->setFrame(sendButton_->frame());
}

void KWLPhotoCommentInputBar::setActive(bool active) {
  if (active == active_) return;
  // Updated before the focus calls, because ending editing hides the keyboard and its callback
  // calls setActive(false) again; the check above then stops the recursion.
  active_ = active;
  if (active) {
    textField_->becomeFirstResponder();
  } else {
    stopIndicationAniamiton();
    endEditing(true);
  }
}

// From here sendText refuses new text until stopIndicationAniamiton runs, so whoever starts the
// indicator must also stop it when the send succeeds or fails.
void KWLPhotoCommentInputBar::startIndicatorAnimation() {
  sending_ = true;
  sendButton_->setTitle(std::string());
  indicator_->startAnimating();
}

void KWLPhotoCommentInputBar::stopIndicationAniamiton() {
  sending_ = false;
  sendButton_->setTitle(KWLLocalizedString("发送"));
  indicator_->stopAnimating();
}

void KWLPhotoCommentInputBar::clearText() { textField_->setText(std::string()); }

void KWLPhotoCommentInputBar::sendTextAction() { sendText(textField_->text()); }

void KWLPhotoCommentInputBar::sendText(const std::string& text) {
  // A send already under way takes no second one: the same comment would be posted twice.
  if (text.empty() || !sendTextBlock_ || sending_) return;
  // The block receives the bar itself, so the owner can start the indicator and clear the text
  // from there.
  sendTextBlock_(*this, text);
}

bool KWLPhotoCommentInputBar::textFieldShouldReturn(ui::TextField& field) {
  const std::string trimmed = kwl_trim(field.text());
  // Text that is empty after trimming is not sent.
  if (!trimmed.empty()) sendText(trimmed);
  // Returning false refuses the field's own return handling, and nothing here ends editing, so the
  // keyboard can stay up for another comment.
  return false;
}
