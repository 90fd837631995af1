#pragma once
// The chat with one person or one group: the newest 20 messages, the user's own on the
// right, and an input bar with a text field and "发送" (send). A one-to-one text goes by the
// server (KWLEaseSDK), a group text through the messaging client. The field is cleared
// only when a message was made. Messages that arrive for this conversation while it is
// open are shown at once and marked read. Main queue.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ImTypes.h"
#include "platform/ui/TableView.h"

class KWLChatMessageModel;
namespace ui {
class Button;
class TextField;
}

class KWLChatViewController : public KWLBaseViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
 public:
  static constexpr int kPageSize = 20;

  KWLChatViewController(std::string conversationId, std::string title, services::ImChatType chatType);
  ~KWLChatViewController() override;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  const std::vector<services::ImMessage>& messages() const { return messages_; }
  // One row model per shown message, oldest first.
  const std::vector<std::shared_ptr<KWLChatMessageModel>>& models() const { return models_; }
  // Puts the page of messages just older than the oldest shown above it; false when there
  // are none (the start of the history).
  bool loadEarlier();
  const std::string& conversationId() const { return conversationId_; }
  // A group's settings screen, pushed from the group's navigation item.
  void showGroupSettings();
  ui::TextField& inputField() { return *inputField_; }
  ui::Button& sendButton() { return *sendButton_; }
  ui::TableView& tableView() { return *table_; }
  // Sends the field's text; false (the text kept) when nothing was sent.
  bool sendText();
  // Opened from the profile card: a close button on the right and no back button; the
  // close dismisses the navigation controller when this screen is its only one, else pops.
  void setIsFromProfileCard(bool fromCard) { isFromProfileCard_ = fromCard; }
  bool isFromProfileCard() const { return isFromProfileCard_; }
  // The card was opened inside a live room; nothing here depends on it.
  void setIsInBroadcast(bool inBroadcast) { isInBroadcast_ = inBroadcast; }
  bool isInBroadcast() const { return isInBroadcast_; }
  void closeAction();

  long numberOfSections(ui::TableView&) override { return 1; }
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;

 private:
  void reload();
  void formatMessages();
  void scrollToBottom();
  void showUser(std::int64_t userId);

  std::string conversationId_;
  std::string title_;
  services::ImChatType chatType_;
  bool isFromProfileCard_ = false;
  bool isInBroadcast_ = false;
  std::vector<services::ImMessage> messages_;
  std::vector<std::shared_ptr<KWLChatMessageModel>> models_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::View> inputBar_;
  std::shared_ptr<ui::TextField> inputField_;
  std::shared_ptr<ui::Button> sendButton_;
  std::vector<foundation::Observer> observers_;
};
