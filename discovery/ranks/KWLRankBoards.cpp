/*
 * Each board plugs two choices into the base list: which server request loads a page and which
 * user figure becomes the earning text. The requests take the stored next path at call time, so
 * the base's paging works unchanged for all of them. Boards that show the same figure share it
 * through a common parent class, and kwl_makeRankBoard creates some of the boards from their class
 * names.
 */
#include "discovery/ranks/KWLRankBoards.h"

#include "app/core/KWLUser+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"

using User = KWLNetworkingManagerUser;

namespace {
// Lets the sponsor requests be built without a user: the ID is then absent rather than read
// through a null pointer.
KWLNetworkingManagerUser::UserID idOf(const std::shared_ptr<KWLUser>& user) {
  return user ? user->userID() : std::nullopt;
}
}  // namespace

// Inherited by the new-user, loved-user and period boards, so a change here alters the rows of all
// of them.
std::optional<ui::AttributedString> KWLRankLikesBoardViewModel::attributedRankEarningForUser(const KWLUser& user) {
  return attribuedReceivedLike(user);
}

rx::Signal<KWLUserPage> KWLRankNewUsersViewModel::fetchRankingSignalRefresh(bool) {
  return User::fetchNewUsersRankWithNextURLPath(nextURLPath());
}

rx::Signal<KWLUserPage> KWLRankLovedUsersViewModel::fetchRankingSignalRefresh(bool) {
  return User::fetchLovedUsersRankWithNextURLPath(nextURLPath());
}

rx::Signal<KWLUserPage> KWLRankSponsoringUsersViewModel::fetchRankingSignalRefresh(bool) {
  return User::fetchSponsoringUsersRankWithNextURLPath(nextURLPath());
}
std::optional<ui::AttributedString> KWLRankSponsoringUsersViewModel::attributedRankEarningForUser(const KWLUser& user) {
  return attribuedSponsoringBars(user);
}

rx::Signal<KWLUserPage> KWLRankSponsoredUsersViewModel::fetchRankingSignalRefresh(bool) {
  return User::fetchSponsoredUsersRankWithNextURLPath(nextURLPath());
}
std::optional<ui::AttributedString> KWLRankSponsoredUsersViewModel::attributedRankEarningForUser(const KWLUser& user) {
  return attribuedRevenue(user);
}

rx::Signal<KWLUserPage> KWLRankDurationViewModel::fetchRankingSignalRefresh(bool) {
  // There is no default case, so a compiler that checks enum switches can report a period added
  // without a request.
  switch (duration_) {
    case Duration::hour: return User::fetchHourRankWithNextURLPath(nextURLPath());
    case Duration::day: return User::fetchDayRankWithNextURLPath(nextURLPath());
    case Duration::week: return User::fetchWeekRankWithNextURLPath(nextURLPath());
    case Duration::month: return User::fetchMonthRankWithNextURLPath(nextURLPath());
    case Duration::year: return User::fetchYearRankWithNextURLPath(nextURLPath());
    // Leaves the switch for the loved-users request below, so a board with an unknown period still
    // loads a list.
    case Duration::unknown: break;
  }
  return User::fetchLovedUsersRankWithNextURLPath(nextURLPath());
}

// Shared by the three sponsor lists, which differ only in their request.
std::optional<ui::AttributedString> KWLSponsorsBaseViewModel::attributedRankEarningForUser(const KWLUser& user) {
  return attribuedTotalSponsoringBars(user);
}
std::string KWLSponsorsBaseViewModel::emptyTip() const { return KWLUtility::KWLLocalizedString("您还没有赞助人哦~"); }

rx::Signal<KWLUserPage> KWLWeekSponsorsViewModel::fetchRankingSignalRefresh(bool) {
  // user() is read for each page. Changing the user between pages would send the old list's next
  // path with the new ID, so such a change needs a refresh.
  return User::fetchWeekSponsorsWithUserID(idOf(user()), nextURLPath());
}
rx::Signal<KWLUserPage> KWLTotalSponsorsViewModel::fetchRankingSignalRefresh(bool) {
  return User::fetchTotalSponsorsWithUserID(idOf(user()), nextURLPath());
}
rx::Signal<KWLUserPage> KWLMySponsorsViewModel::fetchRankingSignalRefresh(bool) {
  return User::fetchSponsorsWithUserID(idOf(user()), nextURLPath());
}

// Names must match exactly, including case. The period boards and KWLMySponsorsViewModel are not
// in this table, so their names give null and callers must check. The two sponsor boards come back
// without a user: call setUser before the model becomes active, because activation sends the first
// request at once.
std::shared_ptr<KWLRankBaseViewModel> kwl_makeRankBoard(const std::string& className) {
  if (className == "KWLRankNewUsersViewModel") return std::make_shared<KWLRankNewUsersViewModel>();
  if (className == "KWLRankLovedUsersViewModel") return std::make_shared<KWLRankLovedUsersViewModel>();
  if (className == "KWLRankSponsoringUsersViewModel") return std::make_shared<KWLRankSponsoringUsersViewModel>();
  if (className == "KWLRankSponsoredUsersViewModel") return std::make_shared<KWLRankSponsoredUsersViewModel>();
  if (className == "KWLWeekSponsorsViewModel") return std::make_shared<KWLWeekSponsorsViewModel>();
  if (className == "KWLTotalSponsorsViewModel") return std::make_shared<KWLTotalSponsorsViewModel>();
  return nullptr;
}
