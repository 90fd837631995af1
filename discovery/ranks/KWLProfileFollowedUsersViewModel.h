#pragma once
// The signed-in user's followers as a ranked user list ("我的粉丝"): pages of
// /api/v4/getFollowedUsers for the current user, each row with the user's received likes,
// and "您还没有粉丝呢~" when the list is empty. Create with std::make_shared.
// Main queue only.
#include <optional>
#include <string>

#include "discovery/ranks/KWLRankBaseViewModel.h"

class KWLProfileFollowedUsersViewModel : public KWLRankBaseViewModel {
 public:
  rx::Signal<KWLUserPage> fetchRankingSignalRefresh(bool refresh) override;
  std::optional<ui::AttributedString> attributedRankEarningForUser(const KWLUser& user) override;
  std::string emptyTip() const override;
};
