#pragma once
// "群组成员": a group's members, read from the server page by page as the user scrolls. A tap
// shows the member's card. The owner swipes a member's row (never their own) to remove them:
// the row goes only once the server agreed; a refusal leaves it and shows the error. A
// member removed elsewhere (the profile card's notice naming this group) leaves the list.
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "chat/KWLFollowerSelectTableView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

class KWLGroupMembersViewController : public KWLBaseViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::SwipeTableViewCellDelegate {
 public:
  KWLGroupMembersViewController(std::int64_t cvsID, std::optional<std::int64_t> ownerID);
  ~KWLGroupMembersViewController() override;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void loadPeopleData(const std::optional<std::string>& next);
  // Asks the server to remove the member of that row; the row goes on success.
  void removeMemberAt(long row);

  const std::vector<std::shared_ptr<KWLSelectUser>>& peopleArray() const { return peopleArray_; }
  bool isEdit() const { return isEdit_; }
  bool canRemoveRow(long row) const;
  ui::TableView& tableView() { return *table_; }

  long numberOfRows(ui::TableView&, long) override { return static_cast<long>(peopleArray_.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 0.1; }
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;
  void scrollViewDidScroll(ui::ScrollView&) override;
  void didTriggerRightButton(ui::TableViewCell& cell, std::size_t index) override;

 private:
  void removeUser(const foundation::Notification& n);

  std::int64_t cvsID_;
  std::optional<std::int64_t> ownerID_;
  bool isEdit_ = false;
  bool isLoading_ = false;
  std::optional<std::string> nextURL_;
  std::vector<std::shared_ptr<KWLSelectUser>> peopleArray_;
  std::shared_ptr<ui::TableView> table_;
  std::shared_ptr<ui::View> backView_;
  foundation::Observer removeObserver_;
};
