#pragma once
// The input bar along the bottom of a chat: a text field with the placeholder "说点什么", a
// "发送" button, and in variant 2 a round broadcast button on the left (a group's owner), in
// variant 3 a round gift button on the right. The send button is enabled only while the
// field holds text and sending is permitted (enableReturnKey); it is disabled again by each
// send. A blacklisted account is refused every action with "您的账户已被封停". The bar hands
// every action to its delegate, the chat screen. Main queue.
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class KWLChatVCTextField;
namespace ui {
class Button;
}

class KWLChatTextViewDelegate {
 public:
  virtual ~KWLChatTextViewDelegate() = default;
  // The send button was tapped, or a line break typed into a field with text.
  virtual void chatTextSendMessage(const std::string& text) = 0;
  virtual void chatTextCreateBroadcast() = 0;
  virtual void chatTextShowGift() = 0;
  // An action was refused; the delegate shows the text.
  virtual void chatTextShowError(const std::string& text) = 0;
};

class KWLChatTextView : public ui::View, public ui::TextFieldDelegate {
 public:
  enum Type { Plain = 1, WithBroadcast = 2, WithGift = 3 };
  static constexpr double kHeight = 44;

  // Variant 1 plain, 2 broadcast button, 3 gift button (anything else is plain).
  static std::shared_ptr<KWLChatTextView> create(const ui::Rect& frame, int type);
  explicit KWLChatTextView(const ui::Rect& frame, int type);

  int chatTextType() const { return type_; }
  void setDelegate(std::weak_ptr<KWLChatTextViewDelegate> delegate) { delegate_ = std::move(delegate); }
  // Whether sending is permitted; takes effect at the next edit of the text.
  void enableReturnKey(bool enable) { enableReturnKey_ = enable; }
  bool isReturnKeyEnabled() const { return enableReturnKey_; }
  // Empties the field; the send button stays as it is.
  void clearText();
  bool resignFirstResponder() override;
  void chatTextShowError(const std::string& text);

  KWLChatVCTextField& textView() { return *textView_; }
  ui::Button& sendMessageButton() { return *sendMessageButton_; }
  // Null in the variants without them.
  ui::Button* broadcastButton() { return broadcastButton_.get(); }
  ui::Button* giftButton() { return giftButton_.get(); }

  void layoutSubviews() override;
  bool shouldChangeCharacters(ui::TextField& field, foundation::TextRange range, const std::string& replacement) override;
  bool textFieldShouldReturn(ui::TextField& field) override;

 private:
  void build();
  enum class Action { Send, Broadcast, Gift };
  void perform(Action action);

  int type_ = Plain;
  bool enableReturnKey_ = true;
  bool built_ = false;
  std::weak_ptr<KWLChatTextViewDelegate> delegate_;
  std::shared_ptr<KWLChatVCTextField> textView_;
  std::shared_ptr<ui::Button> sendMessageButton_;
  std::shared_ptr<ui::Button> broadcastButton_;
  std::shared_ptr<ui::Button> giftButton_;
};
