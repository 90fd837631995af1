#pragma once
// The signed-in user's followings ("我的关注"), opened from the own profile tab.
// Main queue only.
#include <memory>

#include "discovery/ranks/KWLProfileFollowingUsersViewModel.h"
#include "discovery/ranks/KWLProfileUserListViewController.h"

class KWLProfileFollowingUsersViewController : public KWLProfileUserListViewController {
 public:
  explicit KWLProfileFollowingUsersViewController(std::shared_ptr<KWLProfileFollowingUsersViewModel> viewModel);
};
