// The ranked user lists and their boards against the fake API server: places numbered
// across pages and again from a refresh, earning texts per board, a failed refresh that
// keeps the list's next page, failures that are news to the user (and those that are not),
// a row's follow setting the state it asked for, and the sponsor boards of one user.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLEmptyView.h"
#include "platform/ui/NavigationItem.h"
#include "discovery/ranks/KWLRankBoards.h"
#include "discovery/ranks/KWLRankCell.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/ranks/KWLRankViewController.h"
#include "discovery/ranks/KWLSponsorsPageViewController.h"
#include "discovery/feeds/KWLSegmentedControl.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TopBarMessage.h"
#include "tests/discovery/FeedTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

// Runs the ranking and sponsor boards, their rows and their screens against canned replies, moving
// through loads, failures and follows step by step. watch() logs a board's reloads, refusals
// included, in `reloads`; the tests wait for that log to reach a length and then check rows,
// requests or the warning bar. The reply builders number users consecutively, so from a first page
// that starts at 1 the user id equals the place. Route handlers that capture a local flag by
// reference let a test turn a working endpoint into a failing one midway.
std::string userJson(std::int64_t id, const std::string& extra = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "username": "user )" + std::to_string(id) + R"(")" +
         (extra.empty() ? "" : ", " + extra) + "}";
}

// Ids run upwards from `first`: usersReply(19, 5, "") holds users 19 to 23. `key` names the array
// inside data, since the sponsor boards read "sponsors" where the others read "users".
std::string usersReply(std::int64_t first, int count, const std::string& next, const char* key = "users") {
  std::string list;
  for (int i = 0; i < count; ++i) list += (list.empty() ? "" : ", ") + userJson(first + i);
  return R"({"meta": {"success": true, "next_url": )" + (next.empty() ? std::string("null") : "\"" + next + "\"") +
         R"(}, "data": {")" + key + R"(": [)" + list + "]}}";
}

foundation::Value bodyOf(const FakeRequest& request) { return foundation::Value::parse(request.body, nullptr, false); }

class RankListTest : public FeedTest {
 protected:
  // Has to come before the board is activated, or its first reload could go unlogged. Boards
  // watched in the same test share one log.
  void watch(KWLRankBaseViewModel& model) {
    subscriptions.push_back(model.reloadSubject().subscribe([this](const KWLRankReload& r) { reloads.push_back(r); }));
  }
  // Measures the whole log, so each further step in a test waits for a number one or more higher.
  bool waitForReloads(std::size_t n) { return pumpUntil([&] { return reloads.size() >= n; }); }
  // The subscriptions write into this fixture, so they end before the base teardown.
  void TearDown() override {
    for (auto& s : subscriptions) s->dispose();
    FeedTest::TearDown();
  }
  // The place column of each row: "medal" or the number text.
  static std::vector<std::string> places(const KWLRankBaseViewModel& model) {
    std::vector<std::string> out;
    for (const auto& row : model.rankingCellViewModelArray()) {
      // A row with neither medal nor number reads "?", so a missing place fails the comparison
      // instead of passing unseen.
      out.push_back(row->rankingImage() ? "medal" : row->rankingTitle().value_or("?"));
      EXPECT_FALSE(row->rankingImage() && row->rankingTitle()) << "a row shows a medal or a number, not both";
    }
    return out;
  }
  std::vector<KWLRankReload> reloads;
  std::vector<rx::DisposablePtr> subscriptions;
};

TEST_F(RankListTest, PlacesRunAcrossPagesAndStartAgainAfterARefresh) {
  // Two pages of 20 and 3 users make the 23 rows checked below.
  servePages("/api/v4/getMostLovedNewUsers",
             {usersReply(1, 20, "/api/v4/getMostLovedNewUsers?page=2"), usersReply(21, 3, "")});
  auto model = std::make_shared<KWLRankNewUsersViewModel>();
  watch(*model);
  model->setActive(true);
  ASSERT_TRUE(waitForReloads(1));
  model->fetchRankingRefresh(false);
  ASSERT_TRUE(waitForReloads(2));
  const auto numbered = places(*model);
  ASSERT_EQ(numbered.size(), 23u);
  // Samples the edges: the three medals, the first number, and the last row of page 1 beside the
  // first of page 2. From index 3 on, the place is the index plus one.
  const std::pair<std::size_t, std::string> rows[] = {{0, "medal"}, {1, "medal"}, {2, "medal"},
                                                      {3, "4"},     {19, "20"},   {20, "21"}, {22, "23"}};
  for (const auto& [index, place] : rows) EXPECT_EQ(numbered[index], place) << "row " << index;
  EXPECT_TRUE(model->loadFinish());

  // After the last page a load-more asks nothing and is not a network failure.
  const auto sent = api.requestsTo("/api/v4/getMostLovedNewUsers").size();
  // Even a load-more that asks nothing sends a reload, which is what makes the wait for a third
  // one possible.
  model->fetchRankingRefresh(false);
  ASSERT_TRUE(waitForReloads(3));
  EXPECT_EQ(reloads.back().kind, KWLRankReload::Kind::endOfList);
  EXPECT_EQ(api.requestsTo("/api/v4/getMostLovedNewUsers").size(), sent);

  model->fetchRankingRefresh(true);
  ASSERT_TRUE(waitForReloads(4));
  EXPECT_EQ(places(*model).size(), 20u);
  // Had the count run on from the 23 old rows, this place would be 27.
  EXPECT_EQ(places(*model)[3], "4");
  EXPECT_EQ(*model->rankingCellViewModelArray()[0]->user()->userID(), 1);
}

TEST_F(RankListTest, AUserABoardSendsAgainOnALaterPageIsShownOnce) {
  // The board moved between the pages: users 19 and 20 come again on page 2.
  servePages("/api/v4/getMostLovedNewUsers",
             {usersReply(1, 20, "/api/v4/getMostLovedNewUsers?page=2&after=5_20"), usersReply(19, 5, "")});
  auto model = std::make_shared<KWLRankNewUsersViewModel>();
  watch(*model);
  model->setActive(true);
  ASSERT_TRUE(waitForReloads(1));
  model->fetchRankingRefresh(false);
  ASSERT_TRUE(waitForReloads(2));
  std::vector<std::int64_t> shown;
  for (const auto& row : model->rankingCellViewModelArray()) shown.push_back(*row->user()->userID());
  // Page 1 brings 1 to 20 and page 2 brings 19 to 23. Without the repeated 19 and 20 that is 20 +
  // 3 = 23 rows, in the order of the ids.
  std::vector<std::int64_t> expected(23);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::int64_t>(i) + 1;
  EXPECT_EQ(shown, expected);
  // Places count the rows kept, not the users received; counting the repeats would make the last
  // place 25.
  EXPECT_EQ(places(*model).back(), "23");
}

TEST_F(RankListTest, AFailedRefreshKeepsTheListAndItsNextPage) {
  bool failing = false;
  // The flag is looked at before the query, so while it is set both a refresh and a next page
  // fail.
  api.route("/api/v4/getMostLovedUsers", [&failing](const FakeRequest& request) {
    if (failing) return FakeReply::json(R"({"meta": {"error_message": "服务器忙"}})", 500);
    if (request.query == "page=2") return FakeReply::json(usersReply(21, 2, ""));
    return FakeReply::json(usersReply(1, 20, "/api/v4/getMostLovedUsers?page=2"));
  });
  auto model = std::make_shared<KWLRankLovedUsersViewModel>();
  watch(*model);
  std::vector<bool> finish;
  subscriptions.push_back(model->loadFinishSignal().subscribe([&](const bool& v) { finish.push_back(v); }));
  model->setActive(true);
  ASSERT_TRUE(waitForReloads(1));
  failing = true;
  model->fetchRankingRefresh(true);
  ASSERT_TRUE(waitForReloads(2));
  EXPECT_EQ(reloads.back().kind, KWLRankReload::Kind::requestFailed);
  // The text comes from meta.error_message in the reply, although the status is 500.
  EXPECT_EQ(KWLNetworkingManager::errorMessage(reloads.back().error), "服务器忙");
  EXPECT_EQ(model->numebrOfRankingCellViewModels(), 20);
  // A refresh that dropped this path before it succeeded would send the next load-more back to the
  // first page, or end the list early.
  EXPECT_EQ(model->nextURLPath(), "/api/v4/getMostLovedUsers?page=2");

  // A failed next page ends the footer's loading too.
  const auto values = finish.size();
  model->fetchRankingRefresh(false);
  ASSERT_TRUE(waitForReloads(3));
  EXPECT_GT(finish.size(), values);

  failing = false;
  model->fetchRankingRefresh(false);
  // The fourth reload follows the first load, the failed refresh and the failed next page. Now
  // page 2 arrives: 20 + 2 = 22 rows, with user 21 at index 20.
  ASSERT_TRUE(waitForReloads(4));
  ASSERT_EQ(model->numebrOfRankingCellViewModels(), 22);
  EXPECT_EQ(*model->rankingCellViewModelArray()[20]->user()->userID(), 21) << "the next page, not the first again";
  EXPECT_EQ(model->rankingCellViewModelArray()[20]->rankingTitle(), "21");
}

TEST_F(RankListTest, EachBoardWritesItsOwnEarningText) {
  // One board with the extra user fields its reply carries and the pieces its earning line must
  // contain.
  struct Row {
    std::shared_ptr<KWLRankBaseViewModel> board;
    const char* path;
    const char* fields;
    std::optional<std::vector<std::string>> contains;  // nullopt: no earning line
  };
  // Zero likes gives no earning line at all rather than a line with 0, and 1234.5 keeps its
  // decimal place. The loved and hour boards share a path, so each pass routes its own reply
  // before it activates its board.
  const Row rows[] = {
      {std::make_shared<KWLRankNewUsersViewModel>(), "/api/v4/getMostLovedNewUsers", R"("n_like_received": 12345)",
       std::vector<std::string>{"收到", "12,345"}},
      {std::make_shared<KWLRankLovedUsersViewModel>(), "/api/v4/getMostLovedUsers", R"("n_like_received": 0)",
       std::nullopt},
      {std::make_shared<KWLRankSponsoringUsersViewModel>(), "/api/v4/getMostSponsoringUsers",
       R"("n_sponsoring_bars": 1500)", std::vector<std::string>{"昨天赞助", "1,500"}},
      {std::make_shared<KWLRankSponsoredUsersViewModel>(), "/api/v4/getMostSponsoredUsers",
       R"("station_notes_generated": 1234.5)", std::vector<std::string>{"昨天收到台券", "1,234.5"}},
      {std::make_shared<KWLWeekSponsorsViewModel>(), "/api/v4/getSponsors", R"("n_sponsoring_bars": 7)",
       std::vector<std::string>{"赞助", "7"}},
      {std::make_shared<KWLRankHourViewModel>(), "/api/v4/getMostLovedUsers", R"("n_like_received": 3)",
       std::vector<std::string>{"收到", "3"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // The same user is sent under "users" and under "sponsors", so one reply suits either kind of
    // board.
    api.route(row.path, FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": [)" + userJson(5, row.fields) +
                                        R"(], "sponsors": [)" + userJson(5, row.fields) + "]}}"));
    // Earlier boards stay subscribed until teardown and write to the same log; clearing it makes
    // the wait for one reload mean this board's.
    reloads.clear();
    watch(*row.board);
    row.board->setActive(true);
    ASSERT_TRUE(waitForReloads(1));
    ASSERT_EQ(row.board->numebrOfRankingCellViewModels(), 1);
    const auto& earning = row.board->rankingCellViewModelArray()[0]->attributedEarning();
    if (!row.contains) {
      EXPECT_FALSE(earning.has_value());
      continue;
    }
    ASSERT_TRUE(earning.has_value());
    // The pieces are looked for one by one, so the words and spacing between them are left open.
    for (const auto& part : *row.contains) EXPECT_NE(earning->text().find(part), std::string::npos) << earning->text();
  }
}

TEST_F(RankListTest, OnlyAFailedRequestShowsTheWarningBar) {
  bool failing = false;
  api.route("/api/v4/getMostSponsoredUsers", [&failing](const FakeRequest&) {
    if (failing) return FakeReply::json("{}", 503);
    return FakeReply::json(usersReply(1, 2, ""));
  });
  auto model = std::make_shared<KWLRankSponsoredUsersViewModel>();
  watch(*model);
  // The test never activates the model itself: showing the screen sets off the first load.
  auto screen = std::make_shared<KWLRankViewController>(model);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  ASSERT_TRUE(waitForReloads(1));
  // Emptied after the first load, so the sizes below count only bars raised from here on.
  ui::TopBarMessage::clearLog();

  model->fetchRankingRefresh(false);  // past the last page
  ASSERT_TRUE(waitForReloads(2));
  // Well past the bar's half-second delay, so a bar that was merely waiting would have appeared by
  // now.
  advanceSeconds(1);
  EXPECT_TRUE(ui::TopBarMessage::log().empty()) << "the end of the list is no network failure";

  failing = true;
  model->fetchRankingRefresh(true);
  model->fetchRankingRefresh(true);  // refused while the first runs
  // Two reloads were logged before; the refused pull and the failed request each add one, which
  // makes four.
  ASSERT_TRUE(waitForReloads(4));
  advanceSeconds(0.4);
  EXPECT_TRUE(ui::TopBarMessage::log().empty()) << "the bar waits half a second";
  // 0.4 + 0.2 seconds passes the half-second mark that the check above stopped short of.
  advanceSeconds(0.2);
  ASSERT_EQ(ui::TopBarMessage::log().size(), 1u) << "the refused pull adds no bar of its own";
  EXPECT_EQ(ui::TopBarMessage::log()[0].text, "请检查网络连接");
  EXPECT_EQ(screen->tableView().numberOfRows(0), 2) << "the rows stay";
}

TEST_F(RankListTest, ARowFollowSetsTheStateItAskedForAndAFailureChangesNothing) {
  // The handler reads this by reference on each request, so changing it later changes the replies
  // that follow.
  int followStatus = 200;
  api.route("/api/v4/followUser", [&followStatus](const FakeRequest&) {
    return FakeReply::json(R"({"meta": {"success": true}, "data": {}})", followStatus);
  });
  auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::Value::parse(userJson(7, R"("is_following": false)")));
  auto row = KWLRankCellViewModel::initWithUser(user);
  EXPECT_TRUE(row->noDisturb()) << "a record without a followship setting counts as notifications off";
  KWLRankCell cell(KWLRankCell::kReuseIdentifier);
  cell.setRankViewModel(row);
  EXPECT_TRUE(cell.notificationButton().isHidden());

  bool done = false;
  cell.toggleFollowStatusWithNoDistrub(false);
  // The button is locked as soon as the request starts and unlocked when it ends, which keeps a
  // second tap from starting another toggle.
  EXPECT_FALSE(cell.followButton().isUserInteractionEnabled());
  row->toggleFollowStatusWithNoDisturb(false, [&] { done = true; });
  // The user is already followed when the replies arrive. Code that flipped the current state
  // instead of setting the requested one would end up unfollowing.
  user->setIsFollowing(true);  // the profile card followed meanwhile
  // The callback belongs to the row's toggle and the button to the cell's, so both have to finish
  // before the state is read.
  ASSERT_TRUE(pumpUntil([&] { return done && cell.followButton().isUserInteractionEnabled(); }));
  EXPECT_TRUE(row->following()) << "a follow leaves the user followed, whatever happened meanwhile";
  // The flag goes from the toggle into the request body unchanged.
  EXPECT_EQ(bodyOf(api.requestsTo("/api/v4/followUser").at(0))["no_disturb"], false);
  EXPECT_FALSE(cell.notificationButton().isHidden());
  EXPECT_TRUE(cell.notificationButton().isEnabled()) << "a follow from a row turns live notifications on";
  EXPECT_EQ(cell.followButton().titleForState(ui::ControlStates::Normal), KWLLocalizedString("已关注"));

  followStatus = 500;
  // The row is now followed, so the next toggle is an unfollow. Both endpoints answer 500, so the
  // request fails whichever way the toggle goes.
  api.route("/api/v4/unfollowUser", FakeReply::json("{}", 500));
  done = false;
  row->toggleFollowStatusWithNoDisturb(false, [&] { done = true; });
  // The completion runs after a failure too; a caller that waits for it is not left hanging.
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_TRUE(row->following()) << "a failed unfollow shows no change";
  // The row and the shared user record are checked separately, since a failure must leave both as
  // they were.
  EXPECT_TRUE(user->isFollowing().value_or(false));
}

TEST_F(RankListTest, SponsorBoardsOpenOnTheTotalAndKeepThePageOverALanguageChange) {
  servePages("/api/v4/getSponsors", {usersReply(3, 2, "", "sponsors")});
  auto owner = std::make_shared<KWLUser>();
  // This id has to turn up as user_id in the requests of both boards.
  owner->setUserID(77);
  auto screen = KWLSponsorsPageViewController::initWithUser(owner);
  screen->setShowCloseButton(true);
  // Set before the screen goes into the window, so it opens on page 1, the total board, instead of
  // page 0.
  screen->setScrollToPageTotal(true);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  // One request for each board: the week board loads as well, although the screen opens on the
  // total.
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/getSponsors").size() >= 2; }));
  advanceSeconds(1);
  EXPECT_EQ(screen->page(), 1u);
  ASSERT_TRUE(screen->topSegmentedControl());
  EXPECT_EQ(screen->topSegmentedControl()->selectedSegmentIndex(), 1);
  std::vector<std::string> durations;
  for (const auto& request : api.requestsTo("/api/v4/getSponsors")) {
    const auto body = bodyOf(request);
    EXPECT_EQ(body["user_id"], 77);
    durations.push_back(body["duration"].get<std::string>());
  }
  // Sorting puts "total" before "week" whatever order they came in, so the comparison does not
  // depend on timing.
  std::sort(durations.begin(), durations.end());  // the two requests may arrive in either order
  EXPECT_EQ(durations, (std::vector<std::string>{"total", "week"})) << "both boards loaded";
  EXPECT_FALSE(screen->navigationItem().rightBarButtonItems().empty()) << "a presented board has a close button";

  foundation::NotificationCenter::defaultCenter().post(KWLChangeLanguageNotification);
  // Lets work queued on the main queue run before the rebuilt control is read.
  drainMainQueue();
  // A new control that started from its default segment would mark the week board while the total
  // board is on show.
  EXPECT_EQ(screen->topSegmentedControl()->selectedSegmentIndex(), 1) << "the rebuilt control marks the page shown";
  EXPECT_EQ(screen->topSegmentedControl()->titleForSegment(1), KWLLocalizedString("总榜"));
}

TEST_F(RankListTest, AnEmptySponsorBoardShowsItsTip) {
  api.route("/api/v4/getSponsors", FakeReply::json(R"({"meta": {"next_url": null}, "data": {"sponsors": []}})"));
  // Made with no user, so the request carries a null user_id, as the last check confirms.
  auto model = std::make_shared<KWLTotalSponsorsViewModel>();
  watch(*model);
  auto screen = std::make_shared<KWLRankViewController>(model);
  window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
  window->layoutIfNeeded();
  ASSERT_TRUE(waitForReloads(1));
  // Asserted before use: the two checks below go through this pointer, and a missing view should
  // fail here and not crash there.
  ASSERT_TRUE(screen->emptyView());
  EXPECT_FALSE(screen->emptyView()->isHidden());
  EXPECT_EQ(screen->emptyView()->tipLabel()->text(), "您还没有赞助人哦~");
  EXPECT_EQ(bodyOf(api.requestsTo("/api/v4/getSponsors").at(0))["user_id"], nullptr) << "no user: null";
}

}  // namespace
}  // namespace kwltest
