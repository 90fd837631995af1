#pragma once
// A pushed screen listing a user's followings (type 0, "我的关注") or followers (type 1,
// "我的粉丝") as a paged user list of friend rows, or the signed-in user's blacklist (type
// 2, "黑名单") as a paged follower table whose rows are swiped to unblock; each with
// pull-to-refresh. Opening the followers
// clears the new-follower mark. A failed page of the blacklist shows the server's text at
// y 64. Main queue only.
#include <memory>

#include "app/ui/KWLBaseViewController.h"

class KWLUser;
class KWLEmptyView;
namespace ui {
class TableView;
}

class KWLProfileDetailViewController : public KWLBaseViewController {
 public:
  enum Type : unsigned long { Following = 0, Followers = 1, Blacklist = 2 };
  KWLProfileDetailViewController(unsigned long viewControllerType, std::shared_ptr<KWLUser> user);

  unsigned long viewControllerType() const { return type_; }
  const std::shared_ptr<KWLUser>& user() const { return user_; }
  // The hosted table, or null (a user without an identifier, an unknown type).
  const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
  void viewDidLoad() override;

 private:
  void styleNavigationBar();
  void setupTableView();
  unsigned long type_;
  std::shared_ptr<KWLUser> user_;
  std::shared_ptr<ui::TableView> tableView_;
  std::shared_ptr<KWLEmptyView> emptyView_;
};
