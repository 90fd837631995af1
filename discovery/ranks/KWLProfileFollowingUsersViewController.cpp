/*
 * Only binds the followings' list and its title to the shared list screen.
 */
#include "discovery/ranks/KWLProfileFollowingUsersViewController.h"

KWLProfileFollowingUsersViewController::KWLProfileFollowingUsersViewController(
    std::shared_ptr<KWLProfileFollowingUsersViewModel> viewModel)
    : KWLProfileUserListViewController(std::move(viewModel), "我的关注") {}
