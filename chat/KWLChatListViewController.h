#pragma once
// The message list ("系统消息"): one-to-one chats with people the user follows or who
// follow them, the customer-service conversation and the ordinary groups, unread ones first
// and then the newest. An arriving or sent message moves its conversation to the top (or
// adds it); strangers' and follower groups' messages change nothing. Swiping a row offers
// "标为已读" (120 points, only with unread messages) and "聊天删除" (80 points). At load,
// follower groups and empty one-to-one conversations (but customer service) are deleted
// from this device. A group is listed only while the user is still in it (the server's
// list, as the messaging hub read it). Opening the list signs the messaging client in again
// when it is signed out. Presented over a broadcast it has a close button; a broadcast that
// starts takes it (and a chat opened from it) away. Main queue.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ui/KWLBaseTableViewController.h"
#include "chat/KWLChatListCell.h"
#include "chat/KWLMessageExtension.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ImTypes.h"
#include "platform/ui/TableView.h"

class KWLChatListViewController : public KWLBaseTableViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::SwipeTableViewCellDelegate {
 public:
  KWLChatListViewController();
  ~KWLChatListViewController() override;

  // The row of a conversation, or nullopt when the list does not show it.
  static std::optional<KWLChatListRow> rowOf(const services::ImConversation& conversation);
  static std::optional<KWLChatListRow> rowOf(const services::ImConversation& conversation,
                                             const KWLMessageContext& context);
  const std::vector<KWLChatListRow>& rows() const { return rows_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void chatBaseLoadTableData();
  // Set before the view loads: a close button on the left that dismisses the navigation.
  void setShowCloseButton(bool show) { showCloseButton_ = show; }
  bool showCloseButton() const { return showCloseButton_; }
  // Opens the chat of a listed conversation; on return its row is refreshed.
  void chatBaseShowGroupMessageController(const std::string& conversationId);

  long numberOfSections(ui::TableView&) override { return 1; }
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return KWLChatListCell::kRowHeight; }
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;
  void didTriggerRightButton(ui::TableViewCell& cell, std::size_t index) override;

 private:
  void moveToTop(const std::string& conversationId);
  void updateGroup(const std::string& groupId);
  void refreshRow(const std::string& conversationId);
  void readSenderCard(const services::ImConversation& group);
  void startBroadcast();
  std::vector<double> editActionsWidth(const KWLChatListRow& row) const;

  std::vector<KWLChatListRow> rows_;
  // Groups whose members were asked for since the list last loaded.
  std::set<std::string> membersAsked_;
  std::vector<foundation::Observer> observers_;
  bool showCloseButton_ = false;
  std::string chatID_;
};
