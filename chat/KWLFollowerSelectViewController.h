#pragma once
// "添加成员": the owner of a group picks people among the users they follow. The group's
// current members are read first ("/api/v4/getAllConversationUserIds") and shown marked,
// not choosable; a failed read lists everyone unmarked. A search field under the navigation
// bar searches as the user types. "确定" pops the screen and hands over the chosen users (in
// the order chosen, maybe none); back clears the search and hands over nothing. While the
// keyboard is up the navigation bar moves up 44 points and the search field takes its place.
// Main queue.
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "chat/KWLFollowerSelectTableView.h"
#include "platform/foundation/NotificationCenter.h"

class KWLConversationModel;
class KWLUser;
namespace ui {
class Button;
class TextField;
class Label;
}

class KWLFollowerSelectViewController : public KWLBaseViewController, public KWLFollowerSelectTableDelegate {
 public:
  // `type` 1: add members to the model's group.
  KWLFollowerSelectViewController(int type, std::shared_ptr<KWLConversationModel> model);
  ~KWLFollowerSelectViewController() override;

  void setCompletionBlock(std::function<void(const std::vector<std::shared_ptr<KWLUser>>&)> f) {
    completionBlock_ = std::move(f);
  }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void confirm();
  void back();
  void hideNavigationItem(bool hide);

  ui::TextField& searchBar() { return *searchBar_; }
  KWLFollowerSelectTableView& followerTable() { return *table_; }
  ui::Button& confirmButton() { return *confirmButton_; }
  bool keyboardShown() const { return bKeyboardShow_; }

  void followerSelectTableScroll() override;
  void followerSelectTableSelectUser(const std::vector<std::shared_ptr<KWLSelectUser>>&) override {}

 private:
  void styleNavigationBar();
  void loadMembersThenList();
  void keyboardWillShow(const foundation::Notification& n);
  void keyboardWillHide(const foundation::Notification& n);

  int type_;
  std::shared_ptr<KWLConversationModel> model_;
  std::shared_ptr<ui::TextField> searchBar_;
  std::shared_ptr<KWLFollowerSelectTableView> table_;
  std::shared_ptr<ui::Button> confirmButton_;
  std::shared_ptr<ui::Label> titleLabel_;
  bool bKeyboardShow_ = false;
  std::function<void(const std::vector<std::shared_ptr<KWLUser>>&)> completionBlock_;
  std::vector<foundation::Observer> keyboardObservers_;
};
