/*
 * Hands the followers' list and its title to the shared list screen and, after the base has loaded
 * the view, resets the stored new-follower flag.
 */
#include "discovery/ranks/KWLProfileFollowedUsersViewController.h"

#include "app/core/KWLPreferences.h"

KWLProfileFollowedUsersViewController::KWLProfileFollowedUsersViewController(
    std::shared_ptr<KWLProfileFollowedUsersViewModel> viewModel)
    : KWLProfileUserListViewController(std::move(viewModel), "我的粉丝") {}

void KWLProfileFollowedUsersViewController::viewDidLoad() {
  KWLProfileUserListViewController::viewDidLoad();
  KWLPreferences::sharedInstance().setHaveNewFollower(false);
}
