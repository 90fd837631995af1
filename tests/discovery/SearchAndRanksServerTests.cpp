// User search and the boards against the real local back end (kwl-server's code on
// 127.0.0.1 with SQLite): a user finds another by part of the name, follows every friend
// suggestion of the address book, and after a gift finds the sender and the receiver at the
// top of the boards of the day after and of the receiver's sponsors. The friends screen's
// "follow all" keeps a follow's notification choice, and an address book beyond the day's
// matching budget shows the friends matched within it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "app/core/KWLUtility.h"
#include "discovery/ranks/KWLProfileFollowedUsersViewModel.h"
#include "discovery/ranks/KWLProfileFollowingUsersViewModel.h"
#include "discovery/ranks/KWLRankBoards.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/search/KWLSearchViewController.h"
#include "discovery/search/KWLSearchViewModel.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "profile/KWLContactsManager.h"
#include "server/app/ServerApp.h"
#include "tests/discovery/FeedTestSupport.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

// Runs the app's search, friends and board view models against a server started inside the test
// process. Two paths reach that server: the view models go through the app's own configuration and
// login, while call() sends requests directly for whichever user is passed. Tests set up follows,
// contacts and gifts mostly by direct calls, let the app's models load them, and ask the server
// again where its own state matters. The server's clock is the wall clock plus an offset, so a
// test can move it a day ahead by adding this constant's value without waiting.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Each test gets its own server, data folder and three accounts. SetUp goes in a fixed order:
// server, direct client, app configuration, accounts, and last the app's login, because each step
// uses what the one before it made.
class SearchAndRanksServerTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    // Called by the server whenever it needs the time, so a later change of offsetMs takes effect
    // at once. It captures this, so the server must not run on after the fixture is gone.
    auto clock = [this] { return wallMs() + offsetMs.load(); };
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", clock);
    // Ingest stays off; the gift test takes its broadcast live through API calls alone.
    options.startIngest = false;
    // Requests from the direct client carry the plain wall clock while the server's clock may be a
    // day ahead. That is 86,400 seconds of difference, within the 259,200 allowed here; a
    // tolerance under a day would get in the way of calls made after the jump.
    options.config.clockSkewSeconds = 3 * 24 * 3600;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    // Made after a successful start, as the address comes from the running server. Its clock
    // leaves offsetMs out on purpose of the tolerance above.
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    // From here on the app's own requests go to the test server too. The file has to be written
    // first, and it names the same origin as the direct client.
    useConfiguration(path);
    me = servertest::signInWithFixedCode(*client, "13900000701", servertest::kFixedSmsCode);
    ming = servertest::signInWithFixedCode(*client, "13900000702", servertest::kFixedSmsCode);
    friendC = servertest::signInWithFixedCode(*client, "13900000703", servertest::kFixedSmsCode);
    // The name mixes Chinese and Latin letters, so one account serves both the search by a part of
    // a name and the one that ignores case.
    ASSERT_EQ(call(ming, "updateMe", {{"username", "张小明Ming"}}).status, 200);
    ASSERT_EQ(call(friendC, "updateMe", {{"username", "Carol"}}).status, 200);
    // Logs the app in with the session key the direct client received for the same account, so a
    // view model and call(me, ...) act as one user.
    auto user = std::make_shared<KWLUser>();
    user->setUserID(me.id);
    KWLUtility::loginSuccess(user, me.sessionKey);
    KWLUtility::setCurrentUser(user);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the server may not have
    // been made yet.
    if (server) server->stop();
    RoomTest::TearDown();
  }
  static std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body = {}) {
    servertest::RequestOptions options;
    options.sessionKey = who.sessionKey;
    // A default body is JSON null; it is sent as an empty object, so operations without arguments
    // still get an object to read.
    return client->post(op, body.is_null() ? servertest::json::object() : std::move(body), options);
  }
  // Loads a board's first page; the user identifiers in order.
  std::vector<std::int64_t> boardOf(const std::shared_ptr<KWLRankBaseViewModel>& board) {
    bool done = false;
    // Subscribed before the board is made active, since activation starts the load and its signal
    // would otherwise have no listener.
    auto s = board->reloadSubject().subscribe([&](const KWLRankReload&) { done = true; });
    board->setActive(true);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    // The callback writes to a local variable by reference, so the subscription has to end before
    // this function returns.
    s->dispose();
    std::vector<std::int64_t> ids;
    // A row without an id becomes 0, which then shows up as a mismatch in the caller's comparison.
    for (const auto& row : board->rankingCellViewModelArray()) ids.push_back(row->user()->userID().value_or(0));
    return ids;
  }

  // The friends screen, shown in the window, once its suggestions are in.
  std::shared_ptr<KWLSearchViewController> friendsScreen(const std::shared_ptr<KWLSearchViewModel>& model) {
    auto screen = std::make_shared<KWLSearchViewController>(model);
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->layoutIfNeeded();
    // Waits for at least one section, so the caller must have put a matching friend on the server
    // first. With none, the wait runs out and the expectation fails.
    EXPECT_TRUE(pumpUntil([&] { return model->numberOfSections() > 0; }));
    window->layoutIfNeeded();
    return screen;
  }
  // The header text of the screen's first section ("通讯录好友（2）").
  static std::string firstHeader(KWLSearchViewController& screen) {
    auto header = screen.viewForHeader(screen.tableView(), 0);
    // The label is the header's first subview. A header or label of another kind gives an empty
    // string, so the caller sees a failed comparison instead of a crash.
    auto* label = header ? dynamic_cast<ui::Label*>(header->subviews().at(0).get()) : nullptr;
    return label ? label->text() : std::string();
  }
  // The window drawn to a PNG (kept in $KWL_SCREENSHOT_DIR when set); its size in bytes.
  std::uintmax_t screenshot(const std::string& name) {
    // Work still queued for the main loop can change the views, so it runs before the layout and
    // the drawing.
    drainMainQueue();
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    const std::string png = dataRoot().path() + "/" + name;
    EXPECT_TRUE(renderer.writePng(png).ok());
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    return std::filesystem::file_size(png);
  }

  // Atomic because the server can read it from its own threads while a test changes it. Declared
  // before the server, so it is destroyed after it.
  std::atomic<std::int64_t> offsetMs{0};
  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  // me is the account the app is logged in with; ming and friendC act through the direct client
  // only.
  servertest::SignedInUser me, ming, friendC;
};

TEST_F(SearchAndRanksServerTest, SearchFollowAllAndTheBoardsAfterAGift) {
  // The book holds the caller's own number, ending in 701, besides two friends. It is there for
  // the count of two follows further down.
  ASSERT_EQ(call(me, "uploadContacts",
                 {{"contacts", {{{"calling_code", "86"}, {"line_number", "13900000702"}},
                                {{"calling_code", "86"}, {"line_number", "13900000703"}},
                                {{"calling_code", "86"}, {"line_number", "13900000701"}}}}})
                .status,
            200);
  auto search = std::make_shared<KWLSearchViewModel>();
  search->setActive(true);
  ASSERT_TRUE(pumpUntil([&] { return search->numberOfSections() == 1; }));
  // The query sits in the middle of 张小明Ming, so a match by the start of the name would not find
  // it.
  search->fetchSearchUser("小明", true);
  ASSERT_TRUE(pumpUntil([&] { return search->isSearch() && !search->isSearching(); }));
  ASSERT_EQ(search->numberOfFriendCellViewModelsWithSection(0), 1);
  EXPECT_EQ(search->friendCellViewModelAtIndexPath(0, 0)->user()->userID(), ming.id);
  search->fetchSearchUser("MING", true);
  ASSERT_TRUE(pumpUntil([&] { return !search->isSearching() && search->numberOfSections() == 1; }));
  EXPECT_EQ(search->friendCellViewModelAtIndexPath(0, 0)->user()->userID(), ming.id) << "case does not matter";

  // Empty until the callback has run, which keeps "no answer yet" apart from an answer of false.
  std::optional<bool> followed;
  // Called while the results for MING are on show. Both contacts are expected to be followed all
  // the same, so the call works on the friend suggestions and not on the rows in view.
  search->followAllFriends([&](bool ok) { followed = ok; });
  ASSERT_TRUE(pumpUntil([&] { return followed.has_value(); }));
  EXPECT_TRUE(*followed);
  for (const auto* who : {&ming, &friendC}) {
    EXPECT_EQ(call(me, "readUser", {{"user_id", who->id}}).data()["user"]["is_following"], true);
  }
  // Three numbers were uploaded and two follows came of it, as one's own account is left out.
  EXPECT_EQ(call(me, "readMe").data()["me"]["n_following"], 2) << "never oneself";

  // Ming goes live and gets a gift of 3 bars from me, then a day passes.
  const auto created = call(ming, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  const auto broadcast = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(ming, "startBroadcast", {{"broadcast_id", broadcast}}).status, 200);
  // Three pieces of product 1 make the gift of 3 bars, the figure looked for in the text of both
  // boards below.
  ASSERT_EQ(call(me, "bulkSponsorBroadcast",
                 {{"broadcast_id", broadcast},
                  {"sponsor_products", {{{"sponsor_product_id", 1}, {"n_sponsor_products", 3}}}}})
                .status,
            200);
  auto owner = std::make_shared<KWLUser>();
  owner->setUserID(ming.id);
  auto week = std::make_shared<KWLWeekSponsorsViewModel>();
  week->setUser(owner);
  // Read before the clock moves: the week's board already counts a gift of the same day.
  EXPECT_EQ(boardOf(week), std::vector<std::int64_t>{me.id});
  ASSERT_TRUE(week->rankingCellViewModelArray()[0]->rankingImage()) << "first place has the medal";
  EXPECT_NE(week->rankingCellViewModelArray()[0]->attributedEarning()->text().find("3"), std::string::npos);

  // Moves the server alone to the next day, so the gift now belongs to yesterday, the day the two
  // rank boards show.
  offsetMs = kDayMs;
  const auto sponsoring = boardOf(std::make_shared<KWLRankSponsoringUsersViewModel>());
  ASSERT_FALSE(sponsoring.empty());
  EXPECT_EQ(sponsoring[0], me.id) << "the sender tops yesterday's sponsors";
  // Kept in a variable, unlike the board before it, because its first row is read again after
  // loading.
  auto sponsored = std::make_shared<KWLRankSponsoredUsersViewModel>();
  const auto receivers = boardOf(sponsored);
  ASSERT_FALSE(receivers.empty());
  EXPECT_EQ(receivers[0], ming.id) << "the receiver tops yesterday's received";
  EXPECT_NE(sponsored->rankingCellViewModelArray()[0]->attributedEarning()->text().find("3"), std::string::npos);
  // Loaded after the jump too: the total has no period for the gift to drop out of.
  auto total = std::make_shared<KWLTotalSponsorsViewModel>();
  total->setUser(owner);
  EXPECT_EQ(boardOf(total), std::vector<std::int64_t>{me.id});
}

TEST_F(SearchAndRanksServerTest, TheOwnFollowListsShowWhomOneFollowsAndWhoFollowsOne) {
  ASSERT_EQ(call(me, "followUser", {{"user_id", ming.id}, {"no_disturb", false}}).status, 200);
  // A follow with notifications off has to appear in the list like any other.
  ASSERT_EQ(call(me, "followUser", {{"user_id", friendC.id}, {"no_disturb", true}}).status, 200);
  ASSERT_EQ(call(ming, "followUser", {{"user_id", me.id}, {"no_disturb", false}}).status, 200);
  auto following = boardOf(std::make_shared<KWLProfileFollowingUsersViewModel>());
  // Sorted because the order of the list is not what is tested. The expected vector is then in
  // ascending order only if ming, who signed in first, has the lower id.
  std::sort(following.begin(), following.end());
  EXPECT_EQ(following, (std::vector<std::int64_t>{ming.id, friendC.id}));
  // friendC is followed but does not follow back, so a list that mixed up the two directions would
  // fail here.
  EXPECT_EQ(boardOf(std::make_shared<KWLProfileFollowedUsersViewModel>()), std::vector<std::int64_t>{ming.id});
}

// The list passes the server's sealed cursor back as it came: the second page follows the
// first with every fan once.
TEST_F(SearchAndRanksServerTest, AFollowListPagesOnWithTheServersSealedCursor) {
  std::set<std::int64_t> fans;
  // From 10 to 31 makes 22 fans, two more than a page of 20. Starting at 10 keeps the suffix at
  // two digits, so each number has the full eleven.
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
  // The 6 skips the length of "after=". What follows must hold some character besides digits and
  // underscores: a plain position such as 123_456 would give npos and fail.
  EXPECT_NE(next.substr(next.find("after=") + 6).find_first_not_of("0123456789_"), std::string::npos) << next;
  bool done = false;
  // boardOf() ended its own subscription, so the second page needs a new one, again made before
  // the fetch.
  auto s = board->reloadSubject().subscribe([&](const KWLRankReload&) { done = true; });
  // False asks for the next page instead of starting the list over.
  board->fetchRankingRefresh(false);
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  s->dispose();
  // A multiset keeps duplicates, so a fan served on both pages makes 23 entries against the 22
  // expected; a set would hide that. The order is not compared.
  std::multiset<std::int64_t> shown;
  for (const auto& row : board->rankingCellViewModelArray()) shown.insert(row->user()->userID().value_or(0));
  EXPECT_EQ(shown, std::multiset<std::int64_t>(fans.begin(), fans.end()));
}

// "关注全部" on the friends screen follows the friends not yet followed and leaves a friend
// followed with notifications off as they were.
TEST_F(SearchAndRanksServerTest, FollowAllOnTheFriendsScreenKeepsAQuietFollowQuiet) {
  // Made before the screen opens, so the suggestions arrive with ming already followed and friendC
  // not.
  ASSERT_EQ(call(me, "followUser", {{"user_id", ming.id}, {"no_disturb", true}}).status, 200);
  ASSERT_EQ(call(me, "uploadContacts",
                 {{"contacts", {{{"calling_code", "86"}, {"line_number", "13900000702"}},
                                {{"calling_code", "86"}, {"line_number", "13900000703"}}}}})
                .status,
            200);
  auto model = std::make_shared<KWLSearchViewModel>();
  auto screen = friendsScreen(model);
  ASSERT_EQ(model->numberOfFriendCellViewModelsWithSection(0), 2);
  ASSERT_TRUE(screen->followAllBtn());
  screen->followAll();
  // The button hides only after a follow-all that succeeded, so this also waits for the reply.
  ASSERT_TRUE(pumpUntil([&] { return screen->followAllBtn()->isHidden(); })) << "the follow-all went through";
  for (long row = 0; row < 2; ++row) EXPECT_TRUE(model->friendCellViewModelAtIndexPath(0, row)->following()) << row;
  // Asks the server anew each time, so the checks do not rest on what the app believes. The lambda
  // returns a copy of the user, which outlives the reply it was taken from.
  const auto seen = [&](const servertest::SignedInUser& who) { return call(me, "readUser", {{"user_id", who.id}}).data()["user"]; };
  EXPECT_EQ(seen(ming)["followship_settings_json"]["no_disturb"], true) << "the quiet follow stays quiet";
  EXPECT_EQ(seen(friendC)["is_following"], true);
  // The new follow has notifications on, which shows that follow-all has its own setting and did
  // not simply pass ming's on.
  EXPECT_EQ(seen(friendC)["followship_settings_json"]["no_disturb"], false);
  EXPECT_GT(screenshot("friends-after-follow-all.png"), 10000u);
}

// An address book with more new numbers than a day's matching allows (2,000) is matched
// within the budget: the friends screen shows the friend among the numbers looked at, and
// not yet the one among the numbers left for a later day.
TEST_F(SearchAndRanksServerTest, AnAddressBookBeyondTheDaysBudgetShowsTheFriendsMatchedWithinIt) {
  // The 137 prefix sorts this number before all the others in the book.
  const auto early = servertest::signInWithFixedCode(*client, "13700000001", servertest::kFixedSmsCode);
  ASSERT_EQ(call(early, "updateMe", {{"username", "Early"}}).status, 200);
  // Ming comes first in the book, but matching goes by the numbers: Early's (137…) first,
  // then 2,050 strangers' (138…), then Ming's (139…), beyond the budget.
  std::string cards = "BEGIN:VCARD\nVERSION:3.0\nFN:Ming\nTEL:+86 139 0000 0702\nEND:VCARD\n"
                      "BEGIN:VCARD\nVERSION:3.0\nFN:Early\nTEL:137-0000-0001\nEND:VCARD\n";
  // These run from 13800000000 to 13800002049. With the two friends the book has 2,052 numbers;
  // the budget covers Early and 1,999 strangers and leaves 51 strangers and Ming.
  for (int i = 0; i < 2050; ++i) {
    cards += "BEGIN:VCARD\nVERSION:3.0\nFN:Stranger " + std::to_string(i) + "\nTEL:" +
             std::to_string(13800000000LL + i) + "\nEND:VCARD\n";
  }
  const std::string folder = dataRoot().path() + "/contacts";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(foundation::writeFileAtomically(folder + "/book.vcf", cards).ok());
  auto& contacts = KWLContactsManager::sharedInstance();
  contacts.setFolder(folder);
  // Reading contacts depends on a permission, so a granted one is put in place for the upload.
  services::PermissionCenter::setShared(
      std::make_shared<services::FakePermissionCenter>(services::PermissionStatus::Authorized));
  // Among these cards only Ming's number carries +86. The bare ones need a region to be read as
  // numbers of the same country.
  ui::Device::current().setRegionCode("CN");
  // Clears what the defaults hold under this key, so contacts stored by an earlier upload cannot
  // influence this one.
  foundation::UserDefaults::standard().remove(kContactsDataKey);
  std::optional<bool> sent;
  contacts.uploadContacts([&](bool s) { sent = s; });
  ASSERT_TRUE(pumpUntil([&] { return sent.has_value(); }));
  // Reset before the next assertion, which could return from the test and leave the fake
  // permission to the tests after it.
  services::PermissionCenter::resetShared();
  ASSERT_TRUE(*sent);

  auto model = std::make_shared<KWLSearchViewModel>();
  auto screen = friendsScreen(model);
  ASSERT_EQ(model->numberOfSections(), 1);
  // The count in the header stands in full-width parentheses, and the literal has to use the same
  // characters.
  EXPECT_EQ(firstHeader(*screen), KWLLocalizedString("通讯录好友") + "（1）");
  ASSERT_EQ(model->numberOfFriendCellViewModelsWithSection(0), 1);
  // Ming has an account and stands first in the book, yet is not shown. That tells matching by
  // number from matching by position in the book.
  EXPECT_EQ(model->friendCellViewModelAtIndexPath(0, 0)->user()->userID(), early.id);
  EXPECT_FALSE(screen->followAllBtn()->isHidden());
  EXPECT_GT(screenshot("friends-partial-contacts.png"), 10000u);
}

}  // namespace
}  // namespace kwltest
