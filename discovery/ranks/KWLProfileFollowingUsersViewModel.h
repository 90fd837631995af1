#pragma once
// The signed-in user's followings as a ranked user list ("我的关注"): pages of
// /api/v4/getFollowingUsers for the current user, each row with the user's received likes,
// and "您还没有关注的人哦~" when the list is empty. Create with std::make_shared.
// Main queue only.
#include <optional>
#include <string>

#include "discovery/ranks/KWLRankBaseViewModel.h"

class KWLProfileFollowingUsersViewModel : public KWLRankBaseViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
  std::optional<ui::AttributedString> attributedRankEarningForUser(const KWLUser& user) override;
  std::string emptyTip() const override;
};
