#pragma once
// The signed-in user's followers ("我的粉丝"), opened from the own profile tab. Loading its
// view clears the new-follower mark, so the tab's red point is gone at its next refresh.
// Main queue only.
#include <memory>

#include "discovery/ranks/KWLProfileFollowedUsersViewModel.h"
#include "discovery/ranks/KWLProfileUserListViewController.h"

class KWLProfileFollowedUsersViewController : public KWLProfileUserListViewController {
 public:
  explicit KWLProfileFollowedUsersViewController(std::shared_ptr<KWLProfileFollowedUsersViewModel> viewModel);
  void viewDidLoad() override;
};
