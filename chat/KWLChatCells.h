#pragma once
// The rows of the chat's message list. KWLChatBaseCell holds what every message row
// shows: the sender's round avatar with a tap target, the customer-service mark, the
// sender's name (groups only) and the time pill above a message that opens a time group;
// own messages on the right, others' on the left. The kinds: texts (KWLChatMessageCell: a
// bubble, the send state, a resend offered only for a failed message), gifts
// (KWLChatGiftCell: bubble, text, the gift's picture and its golden count) and broadcast
// notices (KWLChatBroadcastCell: the broadcast's card, read from the server when the notice
// carries only its id; a tap opens the player while it is live). Every layout sets every
// view again, so nothing of a reused row's earlier message remains. Main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class KWLBroadcast;
class KWLChatMessageModel;
namespace ui {
class ActivityIndicator;
class Button;
class ImageView;
}

class KWLChatBaseCell : public ui::TableViewCell {
 public:
  explicit KWLChatBaseCell(const std::string& reuseIdentifier);

  void setIsGroupChat(bool group) { isGroupChat_ = group; }
  bool isGroupChat() const { return isGroupChat_; }
  void setGetUserInfoBlock(std::function<void(std::int64_t)> f) { getUserInfoBlock_ = std::move(f); }
  virtual void layoutChatCell(std::shared_ptr<KWLChatMessageModel> model);
  const std::shared_ptr<KWLChatMessageModel>& messageModel() const { return messageModel_; }
  void showUserCard();

  ui::ImageView& avatarImageView() { return *avatarImageView_; }
  ui::Button& avatarButton() { return *avatarButton_; }
  ui::Label& nameLabel() { return *nameLabel_; }
  ui::View& timeBKView() { return *timeBKView_; }
  ui::Label& timeLabel() { return *timeLabel_; }
  ui::ImageView& officalLogo() { return *officalLogo_; }
  void layoutSubviews() override;

 protected:
  // The avatar's frame for the shown model (its side and time row).
  ui::Rect avatarFrame() const;

  std::shared_ptr<KWLChatMessageModel> messageModel_;

 private:
  bool isGroupChat_ = false;
  std::function<void(std::int64_t)> getUserInfoBlock_;
  std::shared_ptr<ui::ImageView> avatarImageView_;
  std::shared_ptr<ui::ImageView> officalLogo_;
  std::shared_ptr<ui::Button> avatarButton_;
  std::shared_ptr<ui::Label> nameLabel_;
  std::shared_ptr<ui::View> timeBKView_;
  std::shared_ptr<ui::Label> timeLabel_;
};

class KWLChatMessageCell : public KWLChatBaseCell, public ui::AlertViewDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "KWLChatMessageCell";
  KWLChatMessageCell();

  void layoutChatCell(std::shared_ptr<KWLChatMessageModel> model) override;
  void setDeliveryState(int state);
  void resendMessage();
  void setShowWebViewWithURL(std::function<void(const std::string&)> f) { showWebViewWithURL_ = std::move(f); }
  // Runs the resend of the message (installed by the list).
  void setResend(std::function<void(const std::shared_ptr<KWLChatMessageModel>&)> f) { resend_ = std::move(f); }

  ui::View& bubble() { return *bubble_; }
  ui::Label& messageText() { return *messageText_; }
  ui::ActivityIndicator& activity() { return *activity_; }
  ui::Button& statusButton() { return *statusButton_; }
  ui::ImageView& arrowImageView() { return *arrowImageView_; }
  const std::shared_ptr<ui::AlertView>& resendAlert() const { return resendAlert_; }
  void clickedButtonAtIndex(ui::AlertView& alert, long index) override;
  void layoutSubviews() override;
  void touchesBegan(const ui::TouchSet& touches) override;
  void touchesEnded(const ui::TouchSet& touches) override;
  void touchesCancelled(const ui::TouchSet& touches) override;

 private:
  void bgImage(bool own, bool selected);

  std::shared_ptr<ui::View> bubble_;
  std::shared_ptr<ui::Label> messageText_;
  std::shared_ptr<ui::ActivityIndicator> activity_;
  std::shared_ptr<ui::Button> statusButton_;
  std::shared_ptr<ui::ImageView> arrowImageView_;
  std::shared_ptr<ui::AlertView> resendAlert_;
  std::function<void(const std::string&)> showWebViewWithURL_;
  std::function<void(const std::shared_ptr<KWLChatMessageModel>&)> resend_;
  bool isSelectedURL_ = false;
  bool isBeginSelected_ = false;
};

// A count drawn in golden digits with a white outline.
class KWLChatGiftCountLabel : public ui::Label {
 public:
  using ui::Label::Label;
  void drawTextInRect(ui::GraphicsContext& context, const ui::Rect& rect) override;
};

class KWLChatGiftCell : public KWLChatBaseCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLChatGiftCell";
  KWLChatGiftCell();

  void layoutChatCell(std::shared_ptr<KWLChatMessageModel> model) override;
  ui::View& backGroundImageView() { return *bubble_; }
  ui::Label& messageLabel() { return *messageLabel_; }
  ui::ImageView& giftImageView() { return *giftImageView_; }
  KWLChatGiftCountLabel& giftComboCountLabel() { return *countLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::View> bubble_;
  std::shared_ptr<ui::Label> messageLabel_;
  std::shared_ptr<ui::ImageView> giftImageView_;
  std::shared_ptr<KWLChatGiftCountLabel> countLabel_;
};

class KWLChatBroadcastCell : public KWLChatBaseCell {
 public:
  static constexpr const char* kReuseIdentifier = "KWLChatBroadcastCell";
  KWLChatBroadcastCell();

  void layoutChatCell(std::shared_ptr<KWLChatMessageModel> model) override;
  void setBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  // The row's tap: the player while the broadcast is live, else "直播已结束".
  void showBoardView(const std::shared_ptr<KWLBroadcast>& broadcast);
  void touchesEnded(const ui::TouchSet& touches) override;

  ui::ImageView& cardCellBackView() { return *placeholder_; }
  ui::ImageView& cardCover() { return *cover_; }
  ui::Label& cardTitle() { return *title_; }
  const std::shared_ptr<ui::AlertView>& endedAlert() const { return endedAlert_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> placeholder_;
  std::shared_ptr<ui::View> card_;
  std::shared_ptr<ui::ImageView> cover_;
  std::shared_ptr<ui::Label> title_;
  std::shared_ptr<ui::Label> liveMark_;
  std::shared_ptr<ui::AlertView> endedAlert_;
};
