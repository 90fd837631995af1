// The application shell against the fake API server: launch order and root screens,
// review-mode answers, the start image, the heartbeat under the manual clock, the 401
// sign-out, pushes, app links with purchases, the tab bar's presentation and prompts.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include <algorithm>

#include "account/KWLLoginButton.h"
#include "account/KWLLoginViewController.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "broadcast/KWLBroadcastViewController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "network/KWLPing.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "player/KWLPlayerViewController.h"
#include "chat/KWLChatMessageViewController.h"
#include "profile/KWLProfileCardView.h"
#include "settings/KWLAuthorizationView.h"
#include "settings/KWLWebViewController.h"
#include "sharing/KWLShareWechatManager.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLBroadcastGate.h"
#include "account/KWLThirdPartViewController.h"
#include "app/core/KWLShellHooks.h"
#include "models/app/KWLUser.h"
#include "discovery/ranks/KWLProfileFollowedUsersViewController.h"
#include "discovery/ranks/KWLProfileFollowingUsersViewController.h"
#include "profile/lists/KWLProfileDetailViewController.h"
#include "shell/KWLTabBarViewController.h"
#include "wallet/KWLAgentInvitationViewController.h"
#include "wallet/KWLAgentViewController.h"
#include "shell/KWLURLSkip.h"
#include "tests/shell/ShellTestSupport.h"

using kwltest::FakeReply;
using foundation::Value;

namespace {
// Launches the application delegate with prepared replies and stored data, then drives it with
// pushes, links, taps and clock steps, and checks the screens, the requests sent and the values
// kept. Routes, the session and stored settings go in before launch, since launching already acts
// on them. Timers move with advanceSeconds, while replies are awaited with waitForRequests or
// pumpUntil. Preferences, banners, the profile card and the screen factories are shared by the
// process, so tests clear or restore what would otherwise reach a later check.
foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }
// A body that is not JSON gives a null Value, not an exception.
Value bodyOf(const kwltest::FakeRequest& r) { return foundation::parseJson(r.body).value_or(Value()); }
// Searches the log of messages and not the one on screen, so a message that has already gone still
// counts. A test that expects the same text twice has to clear the log in between. Without an
// offset any position matches; with 64, a message with that text at another offset does not.
bool topMessageShown(const std::string& text, std::optional<double> offset = std::nullopt) {
  for (const auto& record : ui::TopBarMessage::log()) {
    if (record.text == text && (!offset || record.offsetY == offset)) return true;
  }
  return false;
}
// The player the window shows: the top screen of the navigation controller the tab bar
// presents, fully presented and with its view in a window; null when there is none.
KWLPlayerViewController* shownPlayer(const KWLTabBarViewController& tabBar) {
  // The cast of a null pointer gives null, so a tab bar that presents nothing and one that
  // presents some other controller both end at the next check.
  auto* nav = dynamic_cast<ui::NavigationController*>(tabBar.presentedViewController());
  if (!nav || nav->isBeingPresented() || nav->isBeingDismissed()) return nullptr;
  auto* player = dynamic_cast<KWLPlayerViewController*>(nav->topViewController());
  // isViewLoaded is asked before view, because asking for the view would load it and the check
  // would create what it looks for.
  return player && player->isViewLoaded() && player->view()->window() ? player : nullptr;
}
// Gives nullopt when no player is fully shown, so a comparison with an expected id fails instead
// of dereferencing null.
std::optional<std::int64_t> shownBroadcast(const KWLTabBarViewController& tabBar) {
  auto* player = shownPlayer(tabBar);
  return player ? player->broadcastID() : std::nullopt;
}
}  // namespace

namespace kwltest {

// Each row launches without a session and with the review flag removed, so the delegate has to ask
// the server before it can choose the sign-in screen. The rows then compare what the reply left in
// the defaults.
TEST_F(ShellTest, FirstLaunchAsksForSignInMethodsBehindABlankScreen) {
  struct Row {
    const char* name;
    FakeReply reply;
    std::optional<bool> review;  // nullopt: key absent afterwards
    Value methods;               // null: key absent afterwards
  };
  // A list is stored beforehand so that the four outcomes can be told apart: kept, replaced,
  // emptied or removed.
  const Value stored = Value::array({"weibo"});
  // A boolean false ends the review and removes the list. A missing flag or one sent as text
  // counts as under review and keeps the stored list, while a list in the reply replaces it. A
  // failed request stores no flag and leaves an empty list, which is not the same as a removed
  // key.
  const std::vector<Row> rows = {
      {"review over", FakeReply::json(R"({"meta": {}, "data": {"is_review": false, "tips": "t"}})"), false, Value()},
      {"no is_review", FakeReply::json(R"({"meta": {}, "data": {}})"), true, stored},
      {"is_review as text", FakeReply::json(R"({"meta": {}, "data": {"is_review": "no"}})"), true, stored},
      {"review with list", FakeReply::json(R"({"meta": {}, "data": {"is_review": true, "login_method": ["wechat"]}})"),
       true, Value::array({"wechat"})},
      {"request failed", FakeReply::json(R"({"meta": {"error_message": "down"}})", 500), std::nullopt, Value::array()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous row may have stored a flag, and a stored false would bring the sign-in screen
    // up at once, as the end of this test shows.
    defaults().remove(KWLInReviewKey);
    defaults().set(KWLLoginMethodKey, stored);
    server.clearRequests();
    server.route("/api/v4/getLoginMethods", row.reply);
    launch();
    // Right after launch neither screen exists yet; the choice waits for the reply.
    EXPECT_FALSE(delegate->loginViewController());
    EXPECT_FALSE(delegate->tabBarViewController());
    // Holds for every row, the failed request included: no reply may leave the user on the blank
    // screen.
    ASSERT_TRUE(pumpUntil([&] { return delegate->loginViewController() != nullptr; }));
    auto review = defaults().object(KWLInReviewKey);
    // Keeps an absent flag (nullopt) apart from a stored false, which a plain boolean read would
    // merge.
    EXPECT_EQ(review ? std::optional<bool>(review->get<bool>()) : std::nullopt, row.review);
    EXPECT_EQ(defaults().object(KWLLoginMethodKey).value_or(Value()), row.methods);
  }
  // Once the server said the review is over, the next launch shows the sign-in screen at once.
  defaults().setBool(KWLInReviewKey, false);
  // The last row left an empty list behind, so its absence after this launch shows that the launch
  // removed it. There is no pumping here: the screen must be there when launch returns.
  launch();
  EXPECT_TRUE(delegate->loginViewController());
  EXPECT_FALSE(defaults().object(KWLLoginMethodKey));
}

TEST_F(ShellTest, LaunchWithStoredSessionStartsServicesInOrderAndShowsTheTabBar) {
  storeSession("sk-1");
  launch();
  // The tab bar comes up from the stored session alone, before any reply has been waited for.
  ASSERT_TRUE(delegate->tabBarViewController());
  ASSERT_TRUE(waitForRequests("/api/v4/readMe", 1));
  EXPECT_EQ(bodyOf(server.requestsTo("/api/v4/readMe")[0]).value("session_key", ""), "sk-1");
  ASSERT_TRUE(waitForRequests("/api/v4/getKVs", 1));
  ASSERT_TRUE(waitForRequests("/api/v4/readHeartbeat", 1));
  ASSERT_TRUE(pumpUntil([&] { return im->calls.count("login") == 1; }));
  EXPECT_EQ(im->calls.last("login").value("username", ""), "im42");
  // Each service gets its own spelling of the channel: "app store" for analytics, "AppStore" for
  // ad tracking and "appstore" for push. The three are not interchangeable and should not be
  // folded into one constant.
  EXPECT_EQ(analytics->calls.last("start").value("channel", ""), "app store");
  EXPECT_EQ(adTracking->calls.last("start").value("channel", ""), "AppStore");
  const auto setup = push->calls.last("setup");
  EXPECT_EQ(setup.value("channel", ""), "appstore");
  // The default is false, so a setup call that leaves the key out fails here.
  EXPECT_EQ(setup.value("production", false), true);
  EXPECT_EQ(adTracking->calls.last("custom_event").value("number", 0), 1);
  EXPECT_TRUE(crash->isStarted());
  EXPECT_EQ(KWLUtility::currentUserName(), std::optional<std::string>("tester"));
}

TEST_F(ShellTest, StoredSessionKeepsTheTabBarWhenReadingTheUserFails) {
  // A 503 says nothing about the session, so the user stays signed in. The 401 in the heartbeat
  // test further down is the case that signs out.
  server.route("/api/v4/readMe", FakeReply::json(R"({"meta": {"error_message": "busy"}})", 503));
  storeSession();
  launch();
  ASSERT_TRUE(waitForRequests("/api/v4/readMe", 1));
  drainMainQueue();
  EXPECT_TRUE(delegate->tabBarViewController());
  EXPECT_TRUE(KWLUtility::autoLoginBefore());
}

TEST_F(ShellTest, HeartbeatGoesOutAtOnceThenEveryTenSecondsOnlyWhileTheTabBarShows) {
  storeSession();
  launch();
  ASSERT_TRUE(waitForRequests("/api/v4/readHeartbeat", 1));
  // Sent after the first beat, so the coordinates are looked for in the second one, at index 1.
  location->emit(services::Coordinate{25.5, 121.25});
  // 9.9 seconds and then 0.1 bracket the ten-second interval from both sides: no beat just before
  // it, one when it is reached.
  advanceSeconds(9.9);
  drainMainQueue();
  EXPECT_EQ(server.requestsTo("/api/v4/readHeartbeat").size(), 1u);
  advanceSeconds(0.1);
  ASSERT_TRUE(waitForRequests("/api/v4/readHeartbeat", 2));
  auto body = bodyOf(server.requestsTo("/api/v4/readHeartbeat")[1]);
  // Both coordinates are exact in binary, and the default of 0.0 makes a missing field fail.
  EXPECT_DOUBLE_EQ(body.value("location_latitude", 0.0), 25.5);
  EXPECT_DOUBLE_EQ(body.value("location_longitude", 0.0), 121.25);
  advanceSeconds(10);
  ASSERT_TRUE(waitForRequests("/api/v4/readHeartbeat", 3));

  // A presented player stops it; its dismissal sends a beat at once.
  auto tabBar = delegate->tabBarViewController();
  tabBar->showPlayerViewControllerWithBroadcastByID(5, 0);
  // Lets the presentation finish, so that the 30 seconds that follow pass with the player on
  // screen.
  settle();
  advanceSeconds(30);
  drainMainQueue();
  const auto beforeDismiss = server.requestsTo("/api/v4/readHeartbeat").size();
  // Thirty seconds would have added three beats to the three already sent had the timer kept
  // running.
  EXPECT_LE(beforeDismiss, 3u);
  tabBar->dismissAllVideoPlayerCompletion(nullptr);
  settle();
  // The target is counted from just before the dismissal, so the extra beat belongs to the
  // player's closing.
  ASSERT_TRUE(waitForRequests("/api/v4/readHeartbeat", beforeDismiss + 1));

  // Without location permission nothing is sent.
  permissions->setStatus(services::PermissionKind::Location, services::PermissionStatus::Denied);
  const auto count = server.requestsTo("/api/v4/readHeartbeat").size();
  // Two whole intervals pass, so a timer that ignored the permission would have sent at least one
  // beat.
  advanceSeconds(20);
  drainMainQueue();
  // The condition never holds, so this is a plain wait of 200 ms. It gives a request sent by
  // mistake time to reach the server before the count is read. Other tests use the same form
  // before checking that nothing was sent.
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(server.requestsTo("/api/v4/readHeartbeat").size(), count);
}

TEST_F(ShellTest, HeartbeatReplySetsTheBlacklistFlagAndAnnouncesStoppedBroadcasts) {
  // Set before launch, because the first beat goes out as soon as the tab bar shows.
  server.route("/api/v4/readHeartbeat",
               FakeReply::json(R"({"meta": {}, "data": {"is_blacklisted": true, "recent_stopped_broadcast_ids": [3, 4]}})"));
  Value announced;
  int beats = 0;
  auto o1 = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLRecentStoppedBroadcastIDsNotification, [&](const foundation::Notification& n) { announced = n.userInfo().at("ids"); });
  auto o2 = foundation::NotificationCenter::defaultCenter().addObserver(KWLGlobalHeartBeatNotification,
                                                                        [&](auto&) { ++beats; });
  storeSession();
  launch();
  // The beat notice serves as the sign that the reply was handled, so the flag and the announced
  // ids must both be in place by the time it is seen.
  ASSERT_TRUE(pumpUntil([&] { return beats == 1; }));
  EXPECT_TRUE(KWLUtility::blockListUser());
  EXPECT_EQ(announced, Value::array({3, 4}));
  // A flag sent as text leaves the stored flag; both notices still go out.
  server.route("/api/v4/readHeartbeat", FakeReply::json(R"({"meta": {}, "data": {"is_blacklisted": "no"}})"));
  advanceSeconds(10);
  ASSERT_TRUE(pumpUntil([&] { return beats == 2; }));
  EXPECT_TRUE(KWLUtility::blockListUser());
  // The second reply has no id list, and the notice still goes out with a null in its place. The
  // change from [3, 4] to null proves that the observer ran again.
  EXPECT_TRUE(announced.is_null());
}

TEST_F(ShellTest, UnauthorizedHeartbeatLandsOnANewSignInScreen) {
  // The first beat of the launch already gets the 401, so the tab bar is up briefly before the
  // sign-in screen takes its place.
  server.route("/api/v4/readHeartbeat", FakeReply::json(R"({"meta": {"error_message": "expired"}})", 401));
  storeSession();
  launch();
  ASSERT_TRUE(delegate->tabBarViewController());
  ASSERT_TRUE(pumpUntil([&] { return delegate->loginViewController() != nullptr; }));
  // Both the automatic sign-in and the session key must go; leaving either behind would keep part
  // of the old session.
  EXPECT_FALSE(KWLUtility::autoLoginBefore());
  EXPECT_FALSE(KWLUtility::sessionKey());
}

TEST(StartImage, DisplayTimeFollowsTheStoredMilliseconds) {
  // A usable duration becomes seconds plus one: 2500 ms gives 2.5 + 1 = 3.5. Missing, zero,
  // negative or text values fall back to 3, and so does 10000, which would otherwise give 11; the
  // upper limit therefore lies above 2500 and no higher than 10000.
  const std::vector<std::pair<Value, double>> rows = {
      {Value(), 3}, {Value(0), 3}, {Value(2500), 3.5}, {Value(10000), 3}, {Value(-5), 3}, {Value("2500"), 3}};
  for (const auto& [value, seconds] : rows) {
    // The null row is passed as a null pointer, the form an absent setting takes, and not as a
    // pointer to a null Value.
    EXPECT_NEAR(KWLAppDelegate::startImageDisplaySeconds(value.is_null() ? nullptr : &value), seconds, 1e-6)
        << value.dump();
  }
}

TEST_F(ShellTest, StartImageCoversTheTabBarForItsTimeThenFades) {
  const std::string png = dataRoot().path() + "/start.png";
  ASSERT_TRUE(ui::Image::withColor(ui::Color::redColor(), {4, 4})->writePng(png).ok());
  Value kvs{{KWLStartImageEnabled, true}, {KWLStartImageDuration, 2500},
            {KWLStartImage, foundation::dataValue(*foundation::readFile(png))}};
  // The image and its settings are read from this file at launch, so it has to be written first.
  ASSERT_TRUE(foundation::writePropertyList(KWLUtility::kvsPath(), kvs).ok());
  storeSession();
  launch();
  auto view = delegate->startImageView();
  ASSERT_TRUE(view);
  // The view hangs on the window itself and not on the tab bar's view, which is how it covers the
  // whole screen.
  EXPECT_EQ(view->superview(), delegate->window().get());
  EXPECT_TRUE(view->isUserInteractionEnabled());
  // The stored 2500 ms mean 3.5 seconds of display. At 3.4 the image is still there, at 3.6 its
  // time is over, and the further 0.6 seconds let the fade run to its end.
  advanceSeconds(3.4);
  EXPECT_TRUE(delegate->startImageView());
  advanceSeconds(0.2);
  advanceSeconds(0.6);
  drainMainQueue();
  EXPECT_FALSE(delegate->startImageView());
  // The test still holds the view, so it can check that the view left the window as well as that
  // the delegate let go of it.
  EXPECT_FALSE(view->superview());
}

TEST_F(ShellTest, PushesRouteByHostStateSessionAndPurchase) {
  server.route("/api/v4/readBroadcast", FakeReply::json(R"({"meta": {}, "data": {"broadcast": {"id": 7}}})"));
  server.route("/api/v4/readUser", FakeReply::json(R"({"meta": {}, "data": {"user": {"id": 5, "username": "u5"}}})"));
  storeSession();
  launch();
  auto tabBar = delegate->tabBarViewController();
  auto& app = ui::Application::shared();
  // The state is set before the payload is delivered because the routing depends on it. The result
  // is checked without pumping, so the completion handler must have been called by the time the
  // delegate returns, whatever the push leads to.
  auto deliver = [&](Value payload, ui::ApplicationState state) {
    app.setState(state);
    std::optional<KWLBackgroundFetchResult> result;
    delegate->applicationDidReceiveRemoteNotification(payload, [&](KWLBackgroundFetchResult r) { result = r; });
    EXPECT_EQ(result, KWLBackgroundFetchResult::NewData);
  };
  const Value broadcast{{"action", "open_url"}, {"url", "kwl://broadcasts/7"}, {"aps", {{"alert", "live now"}}}};

  // During a purchase the broadcast is still read from the server, but no player opens over the
  // payment.
  delegate->setIsUserPurchasing(true);
  deliver(broadcast, ui::ApplicationState::Inactive);
  ASSERT_TRUE(waitForRequests("/api/v4/readBroadcast", 1));
  drainMainQueue();
  EXPECT_FALSE(tabBar->playerViewController());

  // With the application active the push shows as a banner and does not change the screen; the
  // purchase flag is still set here.
  deliver(broadcast, ui::ApplicationState::Active);
  ASSERT_TRUE(pumpUntil([] { return topMessageShown("live now", 64); }));

  delegate->setIsUserPurchasing(false);
  deliver(broadcast, ui::ApplicationState::Inactive);
  // The same payload and state as the first delivery, now without a purchase, so the flag alone
  // accounts for the difference.
  ASSERT_TRUE(pumpUntil([&] { return tabBar->playerViewController() != nullptr; }));
  EXPECT_EQ(tabBar->playerViewController()->broadcastID(), std::optional<std::int64_t>(7));

  // A follower push opened from outside goes straight to the user's card and leaves the
  // new-follower mark unset. The next delivery, arriving in the background with the followers
  // link, sets it.
  deliver(Value{{"action", "open_url"}, {"url", "kwl://users/5"}, {"type", "new_follower"}},
          ui::ApplicationState::Inactive);
  ASSERT_TRUE(pumpUntil([] { return KWLProfileCardView::current() != nullptr; }));
  EXPECT_FALSE(KWLPreferences::sharedInstance().isHaveNewFollower());

  deliver(Value{{"action", "open_url"}, {"url", "kwl://followers"}, {"type", "new_follower"}},
          ui::ApplicationState::Background);
  EXPECT_TRUE(KWLPreferences::sharedInstance().isHaveNewFollower());

  // Cleared so that any broadcast request found below comes from the next three pushes. They fail
  // for different reasons: another action, an id that is not a number and another scheme.
  server.clearRequests();
  deliver(Value{{"action", "open"}, {"url", "kwl://broadcasts/8"}}, ui::ApplicationState::Inactive);
  deliver(Value{{"action", "open_url"}, {"url", "kwl://broadcasts/abc"}}, ui::ApplicationState::Inactive);
  deliver(Value{{"action", "open_url"}, {"url", "kwlx://broadcasts/9"}}, ui::ApplicationState::Inactive);
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(server.requestsTo("/api/v4/readBroadcast").empty());
  // Eight deliveries were made in this test, and each one is passed to the push service, including
  // those that open nothing.
  EXPECT_EQ(push->calls.count("handle_payload"), 8u);
}

TEST_F(ShellTest, HostilePushesAndAppLinksAreRefusedOrRouteNothing) {
  server.route("/api/v4/readBroadcast", FakeReply::json(R"({"meta": {}, "data": {"broadcast": {"id": 7}}})"));
  storeSession();
  launch();
  auto& app = ui::Application::shared();
  // Inactive is the state in which the previous test saw links followed, so a refusal here is due
  // to the payload and not to the state.
  app.setState(ui::ApplicationState::Inactive);
  // The 17 characters of the prefix come on top of the limit, so the link is 17 bytes too long and
  // well formed in every other way.
  const std::string longLink = "kwl://broadcasts/" + std::string(KWLAppDelegate::kMaxLinkBytes, '7');
  struct PushRow {
    const char* name;
    std::string text;  // the payload as it arrives
    // Says which layer has to refuse the row: false means the parser rejects the text and the
    // delegate never sees it, true means the payload arrives and the delegate has to ignore the
    // link.
    bool parses;
  };
  const std::vector<PushRow> pushes = {
      {"nested past the bound", std::string(200000, '[') + std::string(200000, ']'), false},
      {"a url nested 65 deep", R"({"action":"open_url","url":)" + std::string(64, '[') + "\"kwl://broadcasts/7\"" +
                                   std::string(64, ']') + "}",
       false},
      {"a url that is a number", R"({"action":"open_url","url":7})", true},
      {"a url that is a dictionary", R"({"action":"open_url","url":{"host":"broadcasts"}})", true},
      {"an overlong url", R"({"action":"open_url","url":")" + longLink + "\"}", true},
      {"a url with a line break", R"({"action":"open_url","url":"kwl://broadcasts/7\nx"})", true},
  };
  for (const auto& row : pushes) {
    SCOPED_TRACE(row.name);
    const auto payload = foundation::parseJson(row.text);
    // Checked on its own, since a row stopped by the wrong layer would also open nothing and pass
    // the later checks.
    EXPECT_EQ(payload.has_value(), row.parses);
    if (payload) delegate->applicationDidReceiveRemoteNotification(*payload, nullptr);
  }
  // The link with a NUL is built with an explicit length of 19, 18 characters and the NUL. Built
  // from the literal alone it would end before the NUL and become the valid link to broadcast 7.
  const std::vector<std::pair<const char*, std::string>> links = {
      {"overlong", longLink},
      {"a line break", "kwl://broadcasts/7\r\n"},
      {"a space", "kwl://broadcasts/ 7"},
      {"a NUL", std::string("kwl://broadcasts/7\0", 19)},
      {"empty", ""},
  };
  for (const auto& [name, link] : links) {
    SCOPED_TRACE(name);
    // A refusal is reported in the return value as well, unlike a push, which has no such answer.
    EXPECT_FALSE(delegate->applicationOpenURLOptions(link, Value::object()));
  }
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(server.requestsTo("/api/v4/readBroadcast").empty());
  EXPECT_FALSE(delegate->tabBarViewController()->playerViewController());
  // The same road still opens a sound link.
  EXPECT_TRUE(delegate->applicationOpenURLOptions("kwl://broadcasts/7", Value::object()));
  // The counterpart to the checks above: the route and the state do allow a player, so its absence
  // there was due to the links.
  EXPECT_TRUE(pumpUntil([&] { return delegate->tabBarViewController()->playerViewController() != nullptr; }));
}

TEST_F(ShellTest, PurchaseLinksAreHonouredOnlyFromTheAppOrTheProductsOwnPages) {
  server.route("/api/v4/purchaseBars", FakeReply::json(R"({"meta": {}, "data": {"pingpp_charge": {"id": "ch_1"}}})"));
  // Outcomes are used in the order they are scripted: the first order is cancelled, the second
  // succeeds.
  payment->scriptOutcome({services::kPaymentResultCancel, std::nullopt});
  payment->scriptOutcome({services::kPaymentResultSuccess, std::nullopt});
  storeSession();
  launch();
  auto& router = KWLURLSkip::shareInstance();
  // Pages count as loaded once shown; a page that loads takes the purchase results over.
  auto outside = std::make_shared<KWLWebViewController>("", "https://pages.example.net/offer");
  outside->view();
  auto own = std::make_shared<KWLWebViewController>("", server.origin() + "/wallet/bars");
  own->view();
  std::vector<std::pair<bool, bool>> results;
  // Registered after both pages have loaded, because each loading page takes the purchase results
  // over and would replace this block.
  router.purchaseGoldBarSuccess([&](bool ok, bool cancelled) { results.emplace_back(ok, cancelled); }, nullptr);

  // False means the page must not load the address. It does not tell a refused purchase from an
  // accepted one, so the requests are checked as well.
  EXPECT_FALSE(outside->shouldStartLoadWithURL("kwl://purchase_bars/12/alipay"));
  // A page elsewhere that asks for one of the product's pages is judged by what has loaded.
  EXPECT_TRUE(outside->shouldStartLoadWithURL(server.origin() + "/wallet/bars"));
  // Asking for one of the product's own pages was allowed, but that page has not loaded, so the
  // purchase is still judged by the outside page.
  EXPECT_FALSE(outside->shouldStartLoadWithURL("kwl://purchase_bars/12/alipay"));
  router.skipURL(std::string("kwl://purchase_bars/12/alipay"), nullptr);  // a caller that names no source
  router.skipURL(std::string("kwl://purchase_bars/12"), nullptr, KWLURLSkipSource::InApp);         // too short
  router.skipURL(std::string("kwl://purchase_bars/12/paypal"), nullptr, KWLURLSkipSource::InApp);  // no such channel
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  // Covers all five attempts so far: two from the outside page, one without a source, one too
  // short and one with an unknown channel.
  EXPECT_TRUE(server.requestsTo("/api/v4/purchaseBars").empty());
  // Also false, because the application handles the link itself, yet this time an order follows.
  // The id "abc" is not a number and is sent as 0.
  EXPECT_FALSE(own->shouldStartLoadWithURL("kwl://purchase_bars/abc/wechat"));
  // The first order is awaited before the second starts, which keeps the requests and the scripted
  // outcomes in step.
  ASSERT_TRUE(waitForRequests("/api/v4/purchaseBars", 1));
  router.skipURL(std::string("kwl://purchase_bars/13/alipay"), nullptr, KWLURLSkipSource::InApp);
  ASSERT_TRUE(waitForRequests("/api/v4/purchaseBars", 2));
  ASSERT_TRUE(pumpUntil([&] { return results.size() == 2; }));
  const auto orders = server.requestsTo("/api/v4/purchaseBars");
  // The default of -1 keeps a missing id apart from the 0 that is expected.
  EXPECT_EQ(bodyOf(orders[0]).value("bar_product_id", -1), 0);
  EXPECT_EQ(bodyOf(orders[0]).value("channel", ""), "wechat");
  EXPECT_EQ(bodyOf(orders[1]).value("bar_product_id", -1), 13);
  EXPECT_EQ(results[1], std::make_pair(true, false));
  EXPECT_EQ(payment->calls.count("create_payment"), 2u);
}

TEST_F(ShellTest, OneVideoScreenAtATimeAndReselectedTabsAreAnnounced) {
  storeSession();
  launch();
  auto tabBar = delegate->tabBarViewController();
  int starts = 0;
  std::vector<long> reselected;
  auto o1 = foundation::NotificationCenter::defaultCenter().addObserver(KWLPlayerStartNotification,
                                                                        [&](auto&) { ++starts; });
  // Collects the index of each tab that is tapped while it is already selected.
  auto o2 = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLTabBarItemClickedNotification, [&](const foundation::Notification& n) { reselected.push_back(n.userInfo().at("index")); });
  tabBar->showPlayerViewControllerWithBroadcastByID(5, 0);
  settle();
  EXPECT_EQ(shownBroadcast(*tabBar), std::optional<std::int64_t>(5));
  // The same broadcast again: no second start notice, so the player on screen is left as it is.
  tabBar->showPlayerViewControllerWithBroadcastByID(5, 0);
  EXPECT_EQ(starts, 1);

  // Another broadcast replaces the player on the window, not only in the tab bar's record.
  tabBar->showPlayerViewControllerWithBroadcastByID(6, 3);
  settle();
  EXPECT_EQ(starts, 2);
  ASSERT_TRUE(shownPlayer(*tabBar));
  EXPECT_EQ(shownBroadcast(*tabBar), std::optional<std::int64_t>(6));
  // The second argument of the call, 3, arrives as the player's loop type.
  EXPECT_EQ(shownPlayer(*tabBar)->loopType(), 3u);
  // The tab bar's own record and the controller really on screen must be the same object;
  // comparing ids alone would miss a second player for the same broadcast.
  EXPECT_EQ(tabBar->playerViewController().get(), shownPlayer(*tabBar));
  tabBar->showPlayerViewControllerWithBroadcastByID(6, 3);
  EXPECT_EQ(starts, 2) << "the broadcast showing is not asked for twice";

  // Asked for while the player is closing: shown once the old one has gone.
  tabBar->dismissAllVideoPlayerCompletion(nullptr);
  // There is no settling after the dismissal, so this request arrives while the old player is
  // still on its way out and has to wait for it.
  tabBar->showPlayerViewControllerWithBroadcastByID(7, 0);
  // The old player's closing ends on other threads too: settle until it is done, with a bound.
  EXPECT_TRUE(pumpUntil([&] {
    // Settling inside the condition repeats it on each try, since one round may end before the
    // other threads have finished.
    settle();
    return shownBroadcast(*tabBar) == std::optional<std::int64_t>(7);
  }, std::chrono::seconds(20)));

  // A pushed broadcast's banner over the player: a tap on it replaces the player.
  auto pushed = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value{{"id", 8}});
  // The banner takes its text from this title, so it is set before the notification is shown.
  pushed->setRemoteNotificationTitle(std::string("live now"));
  tabBar->showPlayerViewControllerWhenReceiveRemoteNotificationWithBroadcast(pushed);
  // With a player open the banner belongs to the player's view, so it is looked up there and not
  // in the tab bar's.
  auto banner = ui::TopBarMessage::current(*shownPlayer(*tabBar)->view());
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->text(), "live now");
  banner->tap();
  settle();
  EXPECT_EQ(shownBroadcast(*tabBar), std::optional<std::int64_t>(8));
  EXPECT_EQ(tabBar->playerViewController().get(), shownPlayer(*tabBar));

  tabBar->dismissAllVideoPlayerCompletion(nullptr);
  // Waits for the presentation to end, because the record of the player is checked straight after
  // and is cleared with the closing.
  EXPECT_TRUE(pumpUntil([&] {
    settle();
    return !tabBar->presentedViewController();
  }, std::chrono::seconds(20)));
  EXPECT_FALSE(tabBar->playerViewController());

  tabBar->userSelectedIndex(0);
  tabBar->userSelectedIndex(2);
  tabBar->userSelectedIndex(2);
  // Tab 0 was already selected, so its first tap counts. The first tap on 2 is a change and is not
  // reported; the second one is.
  EXPECT_EQ(reselected, (std::vector<long>{0, 2}));
}

// The sign-in button, gates and links whose screens other parts of the application bring
// tell the user the screen is not available, instead of doing nothing.
TEST_F(ShellTest, EntryPointsWithoutTheirScreenSaySo) {
  KWLTabBarViewController::setVerificationScreens({});
  KWLURLSkip::shareInstance().setAccountVerificationScreenFactory(nullptr);

  // Under review, after a failed sign-in-methods request, phone is the only way offered.
  server.route("/api/v4/getLoginMethods", FakeReply::json(R"({"meta": {"error_message": "down"}})", 500));
  launch();
  // The application delegate installs the phone screen at its creation; this build has none.
  KWLLoginViewController::setPhoneLoginScreenFactory(nullptr);
  ASSERT_TRUE(pumpUntil([&] { return delegate->loginViewController() != nullptr; }));
  auto login = delegate->loginViewController();
  // Type 8 is the phone sign-in, the way that remains when the server offered no list.
  ASSERT_EQ(login->loginButtonTypes(), std::vector<std::int64_t>{8});
  login->buttonForType(8)->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto shown = ui::TopBarMessage::current(*login->view());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->text(), "手机号码登录暂不可用");

  storeSession();
  launch();
  // The application delegate installs the verification screens at its creation; take them away.
  KWLTabBarViewController::setVerificationScreens({});
  KWLURLSkip::shareInstance().setAccountVerificationScreenFactory(nullptr);
  auto tabBar = delegate->tabBarViewController();
  permissions->setStatus(services::PermissionKind::Location, services::PermissionStatus::Authorized);
  KWLBroadcastGate gate;
  // The block refers to the local gate, so changes made to it below apply to the next tap. It is
  // kept in a static setting that would outlive the gate, which is why it is taken out again
  // before the test ends.
  KWLTabBarViewController::setAuthenticationRefresher([&](auto success, auto) { success(gate); });
  // The real-name prompt's "去认证".
  gate.realNameRequired = true;
  // Status 3 with an unapproved real name leads to the prompt, whose button would open the missing
  // screen.
  gate.realNameStatus = 3;
  tabBar->broadcastButtonClicked();
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  alert->tapButtonWithTitle("去认证");
  EXPECT_TRUE(topMessageShown("实名认证暂不可用", 64));
  // Gate cases 6 and 7: the video certificate.
  for (const auto& [approved, status] : {std::pair{true, 2}, std::pair{false, 1}}) {
    // Without this the message of the first pass would satisfy the check of the second, since the
    // text is the same.
    ui::TopBarMessage::clearLog();
    gate.videoRequired = true;
    gate.realNameApproved = approved;
    gate.realNameStatus = status;
    tabBar->broadcastButtonClicked();
    EXPECT_TRUE(topMessageShown("视频认证暂不可用", 64)) << status;
  }
  // Saying that the screen is missing must not leave an empty one presented.
  EXPECT_FALSE(tabBar->presentedViewController());
  KWLTabBarViewController::setAuthenticationRefresher(nullptr);

  // "certificates" links, pushed from a page or presented from a live room.
  auto watch = std::dynamic_pointer_cast<ui::NavigationController>(tabBar->viewControllers().at(0));
  ASSERT_TRUE(watch);
  auto page = watch->viewControllers().back();
  // The two passes take the two ways a link can open its screen, pushed onto the page's stack or
  // presented over it. The checks after the loop cover both: one controller on the stack and
  // nothing presented.
  for (bool liveRoom : {false, true}) {
    ui::TopBarMessage::clearLog();
    if (liveRoom) KWLURLSkip::shareInstance().broadcastSkipURL(std::string("kwl://certificates"), page);
    else KWLURLSkip::shareInstance().skipURL(std::string("kwl://certificates"), page, KWLURLSkipSource::InApp);
    ASSERT_TRUE(ui::TopBarMessage::current(*page->view())) << liveRoom;
    EXPECT_EQ(ui::TopBarMessage::current(*page->view())->text(), "账号认证暂不可用");
  }
  EXPECT_EQ(watch->viewControllers().size(), 1u);
  EXPECT_FALSE(tabBar->presentedViewController());
}

// An opened URL reaches the WeChat SDK with the delegate as the object its answers go to;
// the navigation bars get the black style and the back indicator's transition mask.
TEST_F(ShellTest, WeChatAnswersReachTheDelegateAndBarsTakeTheBlackStyle) {
  launch();
  // Makes the SDK answer the opened URL through the object it was handed, so the path back into
  // the application is tested too.
  wechat->scriptOpenURLResponse(Value{{"errCode", 0}, {"type", "auth"}});
  ui::Application::shared().setState(ui::ApplicationState::Active);
  EXPECT_TRUE(delegate->applicationOpenURLOptions("wx0000000000000001://oauth?code=c", Value::object()));
  // The delegate hands it over with itself first, then the share hub with the WeChat manager.
  EXPECT_EQ(wechat->calls.count("open_url"), 2u);
  // The last object handed over is the share manager, so it is the one that hears the answer; the
  // log line below confirms that it did.
  EXPECT_EQ(wechat->lastURLDelegate(), static_cast<const services::SocialApiDelegate*>(&KWLShareWechatManager::shareInstance()));
  EXPECT_NE(std::find(logs.begin(), logs.end(), "KWLShareWechatManager: WeChat response received"), logs.end());

  const auto& appearance = ui::NavigationBar::appearance();
  EXPECT_EQ(appearance.barStyle, ui::BarStyle::Black);
  ASSERT_TRUE(appearance.backIndicatorTransitionMaskImage);
  EXPECT_EQ(appearance.backIndicatorTransitionMaskImage->name(), "icon_nav_back");
  EXPECT_FALSE(appearance.backIndicatorTransitionMaskImage->isPlaceholder());
  // Built after launch, so its bar starts out with the appearance the delegate set.
  ui::NavigationController nav(std::make_shared<ui::ViewController>());
  EXPECT_EQ(nav.navigationBar().style().barStyle, ui::BarStyle::Black);
  EXPECT_EQ(nav.preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
}

// Every variant draws its own tab icons, record button and sign-in logo: none of them is
// the toolkit's placeholder for a missing image.
TEST_F(ShellTest, EveryVariantHasItsImagesForTheTabBarAndTheSignInLogo) {
  for (const char* variant : {"com.qtx.qtx", "me.tindle.tindle", "com.wennick.wennick", "com.marvesk.marvesk",
                              "tv.zaruderadav", "com.pellmoor.quoren"}) {
    SCOPED_TRACE(variant);
    // Chosen before the controllers are created, so that they pick their images from this variant.
    useVariant(variant);
    auto tabBar = std::make_shared<KWLTabBarViewController>();
    window->setRootViewController(tabBar);
    std::vector<std::pair<std::string, std::shared_ptr<const ui::Image>>> images = {
        {"record button", tabBar->recordButton()->imageForState(ui::ControlStates::Normal)}};
    // Tabs 0 and 2 carry icons in two states; the middle is left out, and the record button's
    // picture is already in the list above.
    for (std::size_t tab : {0u, 2u}) {
      const auto& item = tabBar->viewControllers().at(tab)->tabBarItem();
      images.emplace_back("tab " + std::to_string(tab), item.image());
      images.emplace_back("tab " + std::to_string(tab) + " selected", item.selectedImage());
    }
    auto login = std::make_shared<KWLLoginViewController>();
    window->setRootViewController(login);
    images.emplace_back("sign-in logo", login->logoView().image());
    for (const auto& [what, image] : images) {
      // A null image has to stop the test, as the next line dereferences it.
      ASSERT_TRUE(image) << what;
      EXPECT_FALSE(image->isPlaceholder()) << what << " draws the placeholder for " << image->name();
    }
    window->setRootViewController(nullptr);
  }
}

TEST(BroadcastGate, FirstMatchingRuleDecides) {
  using A = KWLBroadcastGateAction;
  // R and V say whether the real name and the video certificate are required, r and v whether they
  // are approved, and s is the real-name status: 0 nothing sent, 1 waiting, 2 approved, 3 failed.
  struct Row {
    bool R, V, r, v;
    int s;
    A action;
  };
  // The rows fix the order of the rules. Without a required real name the broadcaster opens even
  // if a video is required and missing. An outstanding video takes precedence over the waiting
  // message: with status 1 the result is VideoCertificate while the video is missing and
  // WaitingMessage once it is approved. A failed real name prompts even with an approved video.
  const std::vector<Row> rows = {
      {false, true, false, false, 0, A::OpenBroadcaster},   // real name not required
      {true, false, true, false, 2, A::OpenBroadcaster},
      {true, false, false, false, 0, A::RealNamePrompt},
      {true, false, false, false, 3, A::RealNamePrompt},
      {true, false, false, false, 1, A::WaitingMessage},
      {true, true, true, true, 2, A::OpenBroadcaster},
      {true, true, true, false, 2, A::VideoCertificate},
      {true, true, false, false, 1, A::VideoCertificate},   // waiting, video not recorded
      {true, true, false, true, 3, A::RealNamePrompt},      // failed, whatever the video
      {true, true, false, true, 1, A::WaitingMessage},
  };
  for (const auto& row : rows) {
    KWLBroadcastGate gate;
    gate.realNameRequired = row.R, gate.videoRequired = row.V, gate.realNameApproved = row.r;
    gate.videoApproved = row.v, gate.realNameStatus = row.s;
    EXPECT_EQ(gate.decide(), row.action) << row.R << row.V << row.r << row.v << row.s;
  }
  // The same decision from the server's form of the data: a null video flag counts as not required
  // and the word "waiting" as status 1, which matches the fifth row.
  auto parsed = KWLBroadcastGate::fromBindings(
      Value{{"certificate_enable", true}, {"video_certificate_enable", nullptr}, {"certificate", {{"status", "waiting"}}}});
  EXPECT_EQ(parsed.decide(), A::WaitingMessage);
}

TEST_F(ShellTest, RecordButtonChecksPermissionsThenTheServersGates) {
  storeSession();
  launch();
  auto tabBar = delegate->tabBarViewController();
  int refreshes = 0;
  KWLBroadcastGate gate;
  // Counts the calls, so the test can tell whether a tap got as far as asking the server.
  KWLTabBarViewController::setAuthenticationRefresher([&](auto success, auto) {
    ++refreshes;
    success(gate);
  });
  permissions->setStatus(services::PermissionKind::Location, services::PermissionStatus::Denied);
  tabBar->broadcastButtonClicked();
  EXPECT_TRUE(KWLAuthorizationView::isShowing());
  EXPECT_EQ(KWLAuthorizationView::shareInstance()->type(), 4);
  // Permissions come first: with the location denied the tap ends at the permission view and the
  // server's gates are not asked for.
  EXPECT_EQ(refreshes, 0);
  // The view is a shared instance, so it is taken away before the next tap.
  KWLAuthorizationView::hideAuthorizationViewCompletion(nullptr);

  permissions->setStatus(services::PermissionKind::Location, services::PermissionStatus::Authorized);
  gate.realNameRequired = true;
  gate.realNameStatus = 1;
  tabBar->broadcastButtonClicked();
  EXPECT_TRUE(topMessageShown("正在审核，请耐心等待", 64));
  EXPECT_FALSE(tabBar->broadcastViewController());

  gate.realNameRequired = false;
  tabBar->broadcastButtonClicked();
  EXPECT_TRUE(tabBar->broadcastViewController());
  // One refresh for each of the two taps made with permission; the gate is read afresh each time,
  // so the changed requirement takes effect at once.
  EXPECT_EQ(refreshes, 2);
  // The block refers to locals of this test and must not stay installed after they are gone.
  KWLTabBarViewController::setAuthenticationRefresher(nullptr);
}

TEST_F(ShellTest, UpdatePromptOnlyWhenTheServerSaysANewVersionExists) {
  auto& preferences = KWLPreferences::sharedInstance();
  // Stores the update information and the launch count, shows a new tab bar and reports whether
  // the prompt came up. With nullopt the availability key is left out altogether, which is a
  // different case from false.
  auto show = [&](std::optional<bool> available, std::int64_t n) {
    Value info{{"updateNote", "2.0 is here"}, {"downloadURL", "https://example.com/get"}};
    if (available) info["isNewVersionAvailable"] = *available;
    preferences.setUpdateInfo(info);
    preferences.setAppLanuchTimesWhenNeedUpdate(n);
    window->setRootViewController(std::make_shared<KWLTabBarViewController>());
    // The prompt appears some time after the tab bar does, so the clock is moved before looking
    // for it.
    advanceSeconds(3.1);
    drainMainQueue();
    auto alert = ui::Application::shared().topAlert();
    const bool shown = alert && alert->title() == "2.0 is here";
    // Cancels whatever alert is up, so that it is not taken for the prompt of the next call.
    if (alert) alert->tapButtonAtIndex(alert->cancelButtonIndex());
    return shown;
  };
  EXPECT_FALSE(show(false, 2));
  // Without a new version the count goes back to 1 whatever it was before.
  EXPECT_EQ(preferences.appLanuchTimesWhenNeedUpdate(), 1);
  EXPECT_FALSE(show(std::nullopt, 2));
  EXPECT_TRUE(show(true, 2));
  // A launch with a new version adds one to the count, 2 to 3. The prompt depends on the count as
  // well: it comes at 2 and at 28 but not at 3.
  EXPECT_EQ(preferences.appLanuchTimesWhenNeedUpdate(), 3);
  EXPECT_FALSE(show(true, 3));
  // Confirming the prompt at 28 brings the count back to 19.
  EXPECT_TRUE(show(true, 28));
  // The address differs from the one in the helper, so the opened URL checked at the end can come
  // from this prompt alone.
  preferences.setUpdateInfo(Value{{"updateNote", "x"}, {"isNewVersionAvailable", true}, {"downloadURL", "https://e.com/d"}});
  preferences.setAppLanuchTimesWhenNeedUpdate(28);
  window->setRootViewController(std::make_shared<KWLTabBarViewController>());
  advanceSeconds(3.1);
  drainMainQueue();
  ASSERT_TRUE(ui::Application::shared().topAlert());
  ui::Application::shared().topAlert()->tapButtonWithTitle("确认");
  EXPECT_EQ(preferences.appLanuchTimesWhenNeedUpdate(), 19);
  EXPECT_EQ(ui::Application::shared().openedURLs().back(), "https://e.com/d");
}

// The screens of other subsystems that the settings open by name.
TEST_F(ShellTest, TheSettingsScreensOfOtherSubsystemsAreMadeByName) {
  auto user = std::make_shared<KWLUser>();
  // The screens are made for a user, so an id is set before any of them is asked for.
  user->setUserID(42);
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLThirdPartViewController>(KWLShellHooks::makeScreen("thirdPart", user)));
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLProfileDetailViewController>(KWLShellHooks::makeScreen("blacklist", user)));
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLAgentViewController>(KWLShellHooks::makeScreen("agentTeam", user)));
  EXPECT_TRUE(
      std::dynamic_pointer_cast<KWLAgentInvitationViewController>(KWLShellHooks::makeScreen("agentInvitation", user)));
  EXPECT_FALSE(KWLShellHooks::makeScreen("agentInvitation", nullptr)) << "an invitation names its agent";
  // An unknown name gives null, so a caller has to check the result before it shows the screen.
  EXPECT_FALSE(KWLShellHooks::makeScreen("nothing", user));
  // The profile tab's own follow lists.
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLProfileFollowingUsersViewController>(
      KWLShellHooks::makeScreen("profileFollowing", user)));
  EXPECT_TRUE(std::dynamic_pointer_cast<KWLProfileFollowedUsersViewController>(
      KWLShellHooks::makeScreen("profileFollowers", user)));
}

// The profile card's message button opens the one-to-one chat over the card, which the
// chat's close button takes away again.
TEST_F(ShellTest, TheProfileCardsMessageButtonOpensTheChatWithItsCloseButton) {
  server.route("/api/v4/readUser", FakeReply::json(R"({"meta": {}, "data": {"user": {"id": 5, "username": "u5"}}})"));
  storeSession();
  launch();
  auto nameless = std::make_shared<KWLUser>();
  EXPECT_FALSE(KWLShellHooks::makeChatScreen(nameless, false)) << "a chat needs the user's id";

  auto user = std::make_shared<KWLUser>();
  user->setUserID(5);
  user->setUserName("u5");
  // The card is one for the process: one an earlier test left on its window goes first.
  if (auto old = KWLProfileCardView::current()) old->dismiss();
  // Moves the clock past the card's dismissal, so it is gone before the new one is asked for.
  advanceSeconds(1);
  drainMainQueue();
  KWLProfileCardView::showProfileCardWithUser(user, nullptr);
  ASSERT_TRUE(pumpUntil([] { return KWLProfileCardView::current() != nullptr; }));
  auto card = KWLProfileCardView::current();
  // A card left shown by an earlier test slides out and comes back with this user.
  for (int i = 0; i < 20 && !(card->user() && card->user()->userID() == std::optional<std::int64_t>(5)); ++i) {
    // Twenty rounds of half a second allow up to ten seconds for the exchange; the assertion after
    // the loop reports a card that still shows someone else.
    advanceSeconds(0.5);
    drainMainQueue();
  }
  ASSERT_TRUE(card->user() && card->user()->userID() == std::optional<std::int64_t>(5));
  auto root = card->rootViewController();
  ASSERT_TRUE(root);
  // The card is one for the process: take away what an earlier test left over it.
  if (root->presentedViewControllerShared()) root->dismissViewController(false);
  advanceSeconds(1);
  drainMainQueue();
  // Must hold before the tap, or a screen left from earlier would be mistaken for the chat.
  ASSERT_FALSE(root->presentedViewControllerShared());
  // Checked apart from the tap, so that a failure shows whether the chat could not be made or
  // could not be presented.
  ASSERT_TRUE(KWLShellHooks::makeChatScreen(card->user(), false)) << "the shell makes the chat";
  ASSERT_TRUE(root->isViewLoaded() && root->view()->window()) << "the card's root is in its window";
  // Calls the button's action directly, with the button as its sender.
  card->cardBottomSendMessageAction(*card->messageButton());
  advanceSeconds(1);
  drainMainQueue();
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewControllerShared());
  ASSERT_TRUE(nav) << "the chat comes in a navigation controller over the card";
  auto chat = std::dynamic_pointer_cast<KWLChatMessageViewController>(nav->viewControllers().front());
  ASSERT_TRUE(chat);
  // The conversation is named by the user's id as text, 5 becoming "5".
  EXPECT_EQ(chat->conversationId(), "5");
  EXPECT_TRUE(chat->isFromProfileCard());
  // Loads the view before the navigation item is read, so that the bar's buttons are in place.
  chat->view();
  EXPECT_TRUE(chat->navigationItem().hidesBackButton());
  // The back button is hidden, so this one item on the right is the way out of the chat.
  ASSERT_EQ(chat->navigationItem().rightBarButtonItems().size(), 1u);
  chat->closeAction();
  advanceSeconds(1);
  drainMainQueue();
  EXPECT_FALSE(root->presentedViewControllerShared()) << "the close takes the chat away";
  EXPECT_TRUE(KWLProfileCardView::current()) << "the card stays under the chat";
}

}  // namespace kwltest
