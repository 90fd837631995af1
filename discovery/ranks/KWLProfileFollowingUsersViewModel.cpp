/*
 * Fills in the request and the texts that the base class asks for during a run. The refresh flag
 * goes unused because the stored next path alone decides which page is fetched: none means the
 * first one.
 */
#include "discovery/ranks/KWLProfileFollowingUsersViewModel.h"

#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"

rx::Signal<KWLUserPage> KWLProfileFollowingUsersViewModel::fetchRankingSignalRefresh(bool) {
  // A refresh has already cleared the next path: the first page.
  return KWLNetworkingManagerUser::fetchFollowingUserWithUsreID(KWLUtility::currentUserId(), nextURLPath());
}

std::optional<ui::AttributedString> KWLProfileFollowingUsersViewModel::attributedRankEarningForUser(
    const KWLUser& user) {
  return attribuedReceivedLike(user);
}

std::string KWLProfileFollowingUsersViewModel::emptyTip() const {
  return KWLLocalizedString("您还没有关注的人哦~");
}
