// User search and the boards against the real local back end (kwl-server's code on
// 127.0.0.1 with SQLite): a user finds another by part of the name, follows every friend
// suggestion of the address book, and after a gift finds the sender and the receiver at the
// top of the boards of the day after and of the receiver's sponsors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>

#include "app/core/KWLUtility.h"
#include "discovery/ranks/KWLProfileFollowedUsersViewModel.h"
#include "discovery/ranks/KWLProfileFollowingUsersViewModel.h"
#include "discovery/ranks/KWLRankBoards.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/search/KWLSearchViewModel.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "server/ServerApp.h"
#include "tests/discovery/FeedTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

class SearchAndRanksServerTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    auto clock = [this] { return wallMs() + offsetMs.load(); };
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", clock);
    options.startIngest = false;
    options.config.clockSkewSeconds = 3 * 24 * 3600;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    me = servertest::signInWithFixedCode(*client, "13900000701", servertest::kFixedSmsCode);
    ming = servertest::signInWithFixedCode(*client, "13900000702", servertest::kFixedSmsCode);
    friendC = servertest::signInWithFixedCode(*client, "13900000703", servertest::kFixedSmsCode);
    ASSERT_EQ(call(ming, "updateMe", {{"username", "张小明Ming"}}).status, 200);
    ASSERT_EQ(call(friendC, "updateMe", {{"username", "Carol"}}).status, 200);
    auto user = std::make_shared<KWLUser>();
    user->setUserID(me.id);
    KWLUtility::loginSuccess(user, me.sessionKey);
    KWLUtility::setCurrentUser(user);
  }
  void TearDown() override {
    if (server) server->stop();
    RoomTest::TearDown();
  }
  static std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body = {}) {
    servertest::RequestOptions options;
    options.sessionKey = who.sessionKey;
    return client->post(op, body.is_null() ? servertest::json::object() : std::move(body), options);
  }
  // Loads a board's first page; the user identifiers in order.
  std::vector<std::int64_t> boardOf(const std::shared_ptr<KWLRankBaseViewModel>& board) {
    bool done = false;
    auto s = board->reloadSubject().subscribe([&](const KWLRankReload&) { done = true; });
    board->setActive(true);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    s->dispose();
    std::vector<std::int64_t> ids;
    for (const auto& row : board->rankingCellViewModelArray()) ids.push_back(row->user()->userID().value_or(0));
    return ids;
  }

  std::atomic<std::int64_t> offsetMs{0};
  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser me, ming, friendC;
};

TEST_F(SearchAndRanksServerTest, SearchFollowAllAndTheBoardsAfterAGift) {
  ASSERT_EQ(call(me, "uploadContacts",
                 {{"contacts", {{{"calling_code", "86"}, {"line_number", "13900000702"}},
                                {{"calling_code", "86"}, {"line_number", "13900000703"}},
                                {{"calling_code", "86"}, {"line_number", "13900000701"}}}}})
                .status,
            200);
  auto search = std::make_shared<KWLSearchViewModel>();
  search->setActive(true);
  ASSERT_TRUE(pumpUntil([&] { return search->numberOfSections() == 1; }));
  search->fetchSearchUser("小明", true);
  ASSERT_TRUE(pumpUntil([&] { return search->isSearch() && !search->isSearching(); }));
  ASSERT_EQ(search->numberOfFriendCellViewModelsWithSection(0), 1);
  EXPECT_EQ(search->friendCellViewModelAtIndexPath(0, 0)->user()->userID(), ming.id);
  search->fetchSearchUser("MING", true);
  ASSERT_TRUE(pumpUntil([&] { return !search->isSearching() && search->numberOfSections() == 1; }));
  EXPECT_EQ(search->friendCellViewModelAtIndexPath(0, 0)->user()->userID(), ming.id) << "case does not matter";

  std::optional<bool> followed;
  search->followAllFriends([&](bool ok) { followed = ok; });
  ASSERT_TRUE(pumpUntil([&] { return followed.has_value(); }));
  EXPECT_TRUE(*followed);
  for (const auto* who : {&ming, &friendC}) {
    EXPECT_EQ(call(me, "readUser", {{"user_id", who->id}}).data()["user"]["is_following"], true);
  }
  EXPECT_EQ(call(me, "readMe").data()["me"]["n_following"], 2) << "never oneself";

  // Ming goes live and gets a gift of 3 bars from me, then a day passes.
  const auto created = call(ming, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  const auto broadcast = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(ming, "startBroadcast", {{"broadcast_id", broadcast}}).status, 200);
  ASSERT_EQ(call(me, "bulkSponsorBroadcast",
                 {{"broadcast_id", broadcast},
                  {"sponsor_products", {{{"sponsor_product_id", 1}, {"n_sponsor_products", 3}}}}})
                .status,
            200);
  auto owner = std::make_shared<KWLUser>();
  owner->setUserID(ming.id);
  auto week = std::make_shared<KWLWeekSponsorsViewModel>();
  week->setUser(owner);
  EXPECT_EQ(boardOf(week), std::vector<std::int64_t>{me.id});
  ASSERT_TRUE(week->rankingCellViewModelArray()[0]->rankingImage()) << "first place has the medal";
  EXPECT_NE(week->rankingCellViewModelArray()[0]->attributedEarning()->text().find("3"), std::string::npos);

  offsetMs = kDayMs;
  const auto sponsoring = boardOf(std::make_shared<KWLRankSponsoringUsersViewModel>());
  ASSERT_FALSE(sponsoring.empty());
  EXPECT_EQ(sponsoring[0], me.id) << "the sender tops yesterday's sponsors";
  auto sponsored = std::make_shared<KWLRankSponsoredUsersViewModel>();
  const auto receivers = boardOf(sponsored);
  ASSERT_FALSE(receivers.empty());
  EXPECT_EQ(receivers[0], ming.id) << "the receiver tops yesterday's received";
  EXPECT_NE(sponsored->rankingCellViewModelArray()[0]->attributedEarning()->text().find("3"), std::string::npos);
  auto total = std::make_shared<KWLTotalSponsorsViewModel>();
  total->setUser(owner);
  EXPECT_EQ(boardOf(total), std::vector<std::int64_t>{me.id});
}

TEST_F(SearchAndRanksServerTest, TheOwnFollowListsShowWhomOneFollowsAndWhoFollowsOne) {
  ASSERT_EQ(call(me, "followUser", {{"user_id", ming.id}, {"no_disturb", false}}).status, 200);
  ASSERT_EQ(call(me, "followUser", {{"user_id", friendC.id}, {"no_disturb", true}}).status, 200);
  ASSERT_EQ(call(ming, "followUser", {{"user_id", me.id}, {"no_disturb", false}}).status, 200);
  auto following = boardOf(std::make_shared<KWLProfileFollowingUsersViewModel>());
  std::sort(following.begin(), following.end());
  EXPECT_EQ(following, (std::vector<std::int64_t>{ming.id, friendC.id}));
  EXPECT_EQ(boardOf(std::make_shared<KWLProfileFollowedUsersViewModel>()), std::vector<std::int64_t>{ming.id});
}

// The list passes the server's sealed cursor back as it came: the second page follows the
// first with every fan once.
TEST_F(SearchAndRanksServerTest, AFollowListPagesOnWithTheServersSealedCursor) {
  std::set<std::int64_t> fans;
  for (int i = 10; i < 32; ++i) {
    const auto fan = servertest::signInWithFixedCode(*client, "139000008" + std::to_string(i), servertest::kFixedSmsCode);
    ASSERT_EQ(call(fan, "followUser", {{"user_id", me.id}, {"no_disturb", false}}).status, 200);
    fans.insert(fan.id);
  }
  auto board = std::make_shared<KWLProfileFollowedUsersViewModel>();
  ASSERT_EQ(boardOf(board).size(), 20u);
  ASSERT_TRUE(board->nextURLPath());
  const std::string next = *board->nextURLPath();
  ASSERT_NE(next.find("after="), std::string::npos) << next;
  EXPECT_NE(next.substr(next.find("after=") + 6).find_first_not_of("0123456789_"), std::string::npos) << next;
  bool done = false;
  auto s = board->reloadSubject().subscribe([&](const KWLRankReload&) { done = true; });
  board->fetchRankingRefresh(false);
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  s->dispose();
  std::multiset<std::int64_t> shown;
  for (const auto& row : board->rankingCellViewModelArray()) shown.insert(row->user()->userID().value_or(0));
  EXPECT_EQ(shown, std::multiset<std::int64_t>(fans.begin(), fans.end()));
}

}  // namespace
}  // namespace kwltest
