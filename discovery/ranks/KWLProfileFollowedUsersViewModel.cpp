/*
 * Supplies the request, the earning text and the empty text, while the base class does the paging
 * and builds the rows. The user ID is read anew for each request, so a page belongs to whoever is
 * the current user then.
 */
#include "discovery/ranks/KWLProfileFollowedUsersViewModel.h"

#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"

rx::Signal<KWLUserPage> KWLProfileFollowedUsersViewModel::fetchRankingSignalRefresh(bool) {
  // A refresh has already cleared the next path: the first page.
  return KWLNetworkingManagerUser::fetchFollowedUserWithUserID(KWLUtility::currentUserId(), nextURLPath());
}

std::optional<ui::AttributedString> KWLProfileFollowedUsersViewModel::attributedRankEarningForUser(
    const KWLUser& user) {
  return attribuedReceivedLike(user);
}

std::string KWLProfileFollowedUsersViewModel::emptyTip() const { return KWLLocalizedString("您还没有粉丝呢~"); }
