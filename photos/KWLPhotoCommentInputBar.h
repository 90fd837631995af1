#pragma once
// The comment field with its send button at the bottom of the comments screen; it rides
// up with the keyboard. `active` switches between editing (keyboard up) and idle; what a
// send does is the owner's block, which the bar calls once per text until the owner ends
// the sending indicator (a press during a send is ignored). Main thread.
#include <functional>
#include <memory>
#include <string>

#include "app/ui/KWLKeyboardMan.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {
class ActivityIndicator;
class Button;
}  // namespace ui

class KWLPhotoCommentInputBar : public ui::View, public ui::TextFieldDelegate {
 public:
  static constexpr double kHeight = 50;
  // The bar as its layout makes it (what the screen takes as the first object).
  static std::shared_ptr<KWLPhotoCommentInputBar> load();
  KWLPhotoCommentInputBar();

  ui::TextField& textField() { return *textField_; }
  ui::Button& sendButton() { return *sendButton_; }
  ui::ActivityIndicator& indicator() { return *indicator_; }
  ui::View* attachedView() const { return attachedView_; }
  bool active() const { return active_; }
  bool isSending() const { return sending_; }

  void attachToView(ui::View& view);
  void setSendTextBlock(std::function<void(KWLPhotoCommentInputBar&, const std::string&)> block) {
    sendTextBlock_ = std::move(block);
  }
  void setActive(bool active);
  void startIndicatorAnimation();
  void stopIndicationAniamiton();
  void clearText();
  void sendTextAction();
  void sendText(const std::string& text);

  void layoutSubviews() override;
  bool textFieldShouldReturn(ui::TextField&) override;

 private:
  void setUp();
  void updateSendColour();
  void placeAt(double keyboardHeight);

  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::Button> sendButton_;
  std::shared_ptr<ui::ActivityIndicator> indicator_;
  std::unique_ptr<KWLKeyboardMan> keyboardMan_;
  ui::View* attachedView_ = nullptr;
  bool active_ = false;
  bool sending_ = false;
  std::function<void(KWLPhotoCommentInputBar&, const std::string&)> sendTextBlock_;
};
