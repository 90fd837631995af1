#pragma once
// The chat with one person, one group or the customer-service account: the message list
// (KWLChatMessageTableView) over the input bar (KWLChatTextView). A one-to-one chat may be
// written in once the server confirmed the conversation ("/api/v4/createConversation") and
// its texts carry the other user as the server last described them (read at opening); a
// group or the customer-service chat may be written in at once. Texts go through the
// sender (KWLEaseSDK); a failed send shows an error strip. Avatar taps open profile cards
// (in a group with the owner's removal), a group's owner has the broadcast button, and the
// input bar rises with the keyboard. Main queue.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "chat/KWLChatMessageTableView.h"
#include "chat/KWLChatTextView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ImTypes.h"

class KWLConversationModel;
class KWLGiftPackage;
class KWLUser;
namespace ui {
class Button;
class TextField;
}

class KWLChatMessageViewController : public KWLBaseViewController,
                                     public KWLChatMessageTableDelegate,
                                     public KWLChatTextViewDelegate {
 public:
  using ReturnBlock = std::function<void(const std::string& chatID)>;

  KWLChatMessageViewController();
  ~KWLChatMessageViewController() override;

  // One of the two before the view loads.
  void chatMessageControllerInitWithUser(std::shared_ptr<KWLUser> user);
  void chatMessageControllerInitwithConversation(std::shared_ptr<KWLConversationModel> model);
  // Opened from the profile card: a close button and no back button.
  void setIsFromProfileCard(bool fromCard) { isFromProfileCard_ = fromCard; }
  bool isFromProfileCard() const { return isFromProfileCard_; }
  // The card was opened inside a live room; nothing here depends on it.
  void setIsInBroadcast(bool inBroadcast) { isInBroadcast_ = inBroadcast; }
  bool isInBroadcast() const { return isInBroadcast_; }
  void setReturnBlock(ReturnBlock block) { returnBlock_ = std::move(block); }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didMoveToParentViewController(ui::ViewController* parent) override;

  const std::string& conversationId() const { return chatID_; }
  const std::shared_ptr<KWLConversationModel>& conversationModel() const { return conversationModel_; }
  const std::shared_ptr<KWLUser>& chatUser() const { return chatUser_; }
  int chatTextType() const { return chatTextType_; }
  bool isAllowChat() const { return isAllowChat_; }
  bool isCustomerService() const { return isCustomerService_; }
  KWLChatMessageTableView& chatMessageTableView() { return *chatMessageTableView_; }
  KWLChatTextView& textFieldBackView() { return *textFieldBackView_; }
  // The list's messages and row models (oldest first).
  const std::vector<services::ImMessage>& messages() const;
  const std::vector<std::shared_ptr<KWLChatMessageModel>>& models() const;
  // The page of earlier messages above; false at the start of the history.
  bool loadEarlier();
  ui::TextField& inputField();
  ui::Button& sendButton();
  ui::TableView& tableView();
  // The error strips shown and not yet faded (newest last).
  std::vector<std::shared_ptr<ui::View>> errorStrips() const;

  void showGroupSettings();
  void closeAction();
  // Reads the other user of a one-to-one chat from the server into chatUser.
  void readOneToOneUser(const std::string& chatID);
  // A gift the server already took the bars for, sent as a message of this chat.
  void sendGift(const KWLGiftPackage& gift);

  // Input bar.
  void chatTextSendMessage(const std::string& text) override;
  void chatTextCreateBroadcast() override;
  void chatTextShowGift() override {}
  void chatTextShowError(const std::string& text) override;
  // Message list.
  void scrollBegin() override;
  void showTopError(const std::string& text) override;
  void getUserInfo(std::int64_t userId) override;
  void showWebWiewWithURL(const std::string& url) override;

 private:
  void createConversation();
  void sendMessage(const std::string& text);
  void sendCustomerServiceMessage(const std::string& text);
  void styleNavigationBar();
  void showCard(const std::shared_ptr<KWLUser>& user);
  void showBanner(const std::string& text);
  void keyboardShow(const foundation::Notification& n);
  void keyboardHide(const foundation::Notification& n);
  void layoutBars(double barHeight);
  std::shared_ptr<KWLUser> currentUser() const;
  services::ImChatType clientType() const;

  std::shared_ptr<KWLChatMessageTableView> chatMessageTableView_;
  std::shared_ptr<KWLChatTextView> textFieldBackView_;
  std::shared_ptr<KWLConversationModel> conversationModel_;
  std::shared_ptr<KWLUser> chatUser_;
  std::string chatID_;
  std::string chatTitle_;
  std::vector<std::string> chatAvatarArray_;
  int chatTextType_ = KWLChatTextView::Plain;
  int conversationType_ = 0;
  bool isCustomerService_ = false;
  bool isAllowChat_ = false;
  bool isInBroadcast_ = false;
  bool isFromProfileCard_ = false;
  double barHeight_ = KWLChatTextView::kHeight;
  ReturnBlock returnBlock_;
  std::vector<std::weak_ptr<ui::View>> errorStrips_;
  std::vector<foundation::Observer> observers_;
  std::vector<foundation::Observer> screenObservers_;
};
