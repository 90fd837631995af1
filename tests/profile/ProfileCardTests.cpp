// The profile card against the fake API server on the manual clock: its height for every
// combination of own or other user, sponsors and orientation; the settings sheet's items for
// every viewer role; the follow round trip (a double tap sends one follow and counts once;
// a refused unfollow shows the server's text and changes nothing; the bell goes back after a
// refused switch); a user read that arrives after the card moved on; pulling down; and
// blocking with the lists open.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/ViewController.h"
#include "profile/KWLProfileCardView.h"
#include "profile/card/KWLAvatarViewController.h"
#include "profile/KWLProfileNotifications.h"
#include "profile/card/KWLFollowButton.h"
#include "profile/card/KWLProfileCardButtonView.h"
#include "profile/card/KWLProfileScrollView.h"
#include "profile/lists/KWLFollowerTableView.h"
#include "tests/room/RoomTestSupport.h"

namespace kwltest {
namespace {

using foundation::Value;
constexpr const char* kReadUser = "/api/v4/readUser";

std::string userJson(std::int64_t id, const std::string& extra = "") {
  return R"({"id": )" + std::to_string(id) + R"(, "username": "user)" + std::to_string(id) +
         R"(", "n_followers": 3, "n_following": 2, "is_following": false)" + extra + "}";
}

std::string readReply(const std::string& user, int sponsors = 0) {
  std::string list = "[";
  for (int i = 0; i < sponsors; ++i) list += (i ? ", " : "") + userJson(900 + i);
  return R"({"meta": {}, "data": {"user": )" + user + R"(, "top_sponsors": )" + list + "]}}";
}

class ProfileCardTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    signIn(42);
    ui::TopBarMessage::clearLog();
  }
  void TearDown() override {
    if (auto card = KWLProfileCardView::current()) card->dismiss();
    ui::Device::current().setOrientation(ui::InterfaceOrientation::Portrait);
    ui::Screen::main().reset();
    RoomTest::TearDown();
  }
  std::shared_ptr<KWLUser> user(std::int64_t id, const std::string& extra = "") {
    return KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::parseJson(userJson(id, extra)).value());
  }
  // Shows the card for `u` and lets its read arrive and the drop-in finish.
  std::shared_ptr<KWLProfileCardView> show(const std::shared_ptr<KWLUser>& u) {
    const auto before = api.requestsTo(kReadUser).size();
    KWLProfileCardView::showProfileCardWithUser(u, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return api.requestsTo(kReadUser).size() > before; }));
    return settle();
  }
  std::shared_ptr<KWLProfileCardView> settle() {
    for (int i = 0; i < 20; ++i) {
      advanceSeconds(0.05);
      pumpUntil([] { return false; }, std::chrono::milliseconds(5));
    }
    window->layoutIfNeeded();
    return KWLProfileCardView::current();
  }
  static std::vector<std::string> titles(const std::vector<KWLProfileCardSheetItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.title);
    return out;
  }
};

TEST_F(ProfileCardTest, HeightFollowsTheUserTheSponsorsAndTheOrientation) {
  struct Row {
    std::int64_t id;
    int sponsors;
    bool landscape;
    double height;
  };
  const Row rows[] = {
      {42, 0, false, 250}, {42, 2, false, 300}, {7, 0, false, 305},
      {7, 3, false, 355},  {7, 3, true, 305},   {42, 3, true, 250},
  };
  for (const Row& row : rows) {
    ui::Screen::main().setSize(row.landscape ? ui::Size{667, 375} : ui::Size{375, 667});
    ui::Device::current().setOrientation(row.landscape ? ui::InterfaceOrientation::LandscapeLeft
                                                       : ui::InterfaceOrientation::Portrait);
    api.route(kReadUser, FakeReply::json(readReply(userJson(row.id), row.sponsors)));
    auto card = show(user(row.id));
    ASSERT_TRUE(card);
    ASSERT_TRUE(pumpUntil([&] { return card->sponsorsArray().size() == static_cast<std::size_t>(row.sponsors); }));
    const auto frame = card->cardContainerView().frame();
    const auto screen = ui::Screen::main().bounds();
    EXPECT_EQ(frame.height(), row.height) << row.id << " " << row.sponsors << " " << row.landscape;
    EXPECT_EQ(frame.width(), 280);
    EXPECT_EQ(frame.x(), (screen.width() - 280) / 2);
    EXPECT_EQ(frame.y(), (screen.height() - row.height) / 2);
    EXPECT_EQ(card->followingButtonContainerView().isHidden(), row.id == 42);
    EXPECT_EQ(card->topContainerView().settingButton().isHidden(), row.id == 42) << "no settings on one's own card";
    EXPECT_EQ(card->animationScrollView().frame().y(), 0) << "dropped in";
    if (row.id == 7 && (row.landscape || row.sponsors == 3)) {
      window->setFrame(ui::Screen::main().bounds());
      window->layoutIfNeeded();
      ui::Renderer renderer(2);
      renderer.render(*window);
      if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
        const char* name = row.landscape ? "/profile_card_landscape.png" : "/profile_card_sponsors.png";
        EXPECT_TRUE(renderer.writePng(std::string(keep) + name).ok());
      }
      window->setFrame({0, 0, 375, 667});
    }
    card->dismiss();
  }
}

TEST_F(ProfileCardTest, SettingsSheetItemsFollowTheViewersRole) {
  struct Row {
    const char* name;
    bool agent;
    std::string viewerRelation;  // the viewer's own agency relation
    std::string userExtra;
    std::optional<std::int64_t> owner;
    bool broadcaster;
    std::vector<std::string> items;
  };
  const std::string accepted = R"(, "agency_relation": {"status": "accepted", "agent_user_id": 42, "revenue_ratio": 30})";
  const std::string pending = R"(, "agency_relation": {"status": "pending", "agent_user_id": 42})";
  const std::vector<Row> rows = {
      {"anyone", false, "", "", std::nullopt, false, {"加入黑名单", "取消"}},
      {"blocked", false, "", R"(, "is_blocking": true)", std::nullopt, false, {"解除黑名单", "取消"}},
      {"admin", false, "", R"(, "user_permissions": ["blacklist_user"])", std::nullopt, false,
       {"封号", "加入黑名单", "取消"}},
      {"banned", false, "", R"(, "user_permissions": ["blacklist_user"], "is_blacklisted": 1)", std::nullopt, false,
       {"已被封号", "加入黑名单", "取消"}},
      {"my broadcaster", true, "", accepted, std::nullopt, false, {"主播分成比例30%", "解除经纪关系", "加入黑名单", "取消"}},
      {"pending", true, "", pending, std::nullopt, false, {"邀请由我来经纪", "加入黑名单", "取消"}},
      {"my agent", false, R"({"agent_user_id": 7, "status": "accepted"})", "", std::nullopt, false,
       {"解除经纪关系", "加入黑名单", "取消"}},
      {"group owner", false, "", "", 42, true, {"从群组中移除", "加入黑名单", "取消"}},
      {"room broadcaster", false, "", "", std::nullopt, true, {"禁言24小时", "加入黑名单", "取消"}},
      {"someone's group", false, "", "", 5, false, {"加入黑名单", "取消"}},
  };
  api.route(kReadUser, FakeReply::json(R"({"meta": {"error_message": "x"}})", 500));
  for (const Row& row : rows) {
    std::string me = R"({"id": 42, "username": "me", "is_agent": )" + std::string(row.agent ? "1" : "0");
    if (!row.viewerRelation.empty()) me += R"(, "agency_relation": )" + row.viewerRelation;
    KWLUtility::setCurrentUser(KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::parseJson(me + "}").value()));
    if (row.owner) {
      KWLProfileCardView::showProfileCardWithUser(user(7, row.userExtra), row.owner, std::optional<std::int64_t>(9),
                                                  nullptr);
    } else {
      KWLProfileCardView::showProfileCardWithUser(user(7, row.userExtra), std::nullopt, row.broadcaster,
                                                  row.broadcaster, nullptr);
    }
    auto card = settle();
    ASSERT_TRUE(card) << row.name;
    EXPECT_EQ(titles(card->settingsSheetItems()), row.items) << row.name;
    card->dismiss();
  }
  // Every destructive item is shown so, also one that does not stand first.
  KWLUtility::setCurrentUser(user(42));
  KWLProfileCardView::showProfileCardWithUser(user(7, R"(, "user_permissions": ["blacklist_user"])"), nullptr);
  {
    auto admin = settle();
    admin->topContainerView().settingButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto sheet = ui::Application::shared().visibleAlerts().back();
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "加入黑名单");
    EXPECT_TRUE(sheet->isButtonDestructive(0)) << "封号";
    EXPECT_TRUE(sheet->isButtonDestructive(1)) << "加入黑名单";
    EXPECT_FALSE(sheet->isButtonDestructive(2)) << "取消";
    ASSERT_TRUE(sheet->tapButtonWithTitle("取消"));
    admin->dismiss();
  }
  // The sheet shows the same items, and a tap runs the chosen one.
  api.route("/api/v4/blockUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  KWLProfileCardView::showProfileCardWithUser(user(7), nullptr);
  auto card = settle();
  card->topContainerView().settingButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto alerts = ui::Application::shared().visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "加入黑名单");
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->numberOfButtons() - 1), "取消");
  ASSERT_TRUE(alerts[0]->tapButtonWithTitle("加入黑名单"));
  ASSERT_TRUE(pumpUntil([&] { return card->user()->isBlocking().value_or(false); }));
  EXPECT_FALSE(card->followingButtonContainerView().blockingButton().isHidden());
  EXPECT_TRUE(card->buttonContainerView().isHidden()) << "no counters for a blacklisted user";
}

TEST_F(ProfileCardTest, FollowCountsOnceOnADoubleTapAndARefusedUnfollowChangesNothing) {
  api.route(kReadUser, FakeReply::json(readReply(userJson(7))));
  auto followReply = FakeReply::json(R"({"meta": {}, "data": {}})");
  followReply.delay = std::chrono::milliseconds(100);
  api.route("/api/v4/followUser", followReply);
  std::vector<Value> posted;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLDisturbStatusChangeNotification, [&](const foundation::Notification& n) { posted.push_back(n.userInfo()); });
  auto card = show(user(7));
  ASSERT_TRUE(card);
  auto& follow = card->followingButtonContainerView().followingButton();
  EXPECT_EQ(follow.currentTitle(), "关注他");
  follow.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  follow.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return card->user()->isFollowing().value_or(false); }));
  EXPECT_EQ(api.requestsTo("/api/v4/followUser").size(), 1u) << "the second tap waits for the first";
  EXPECT_EQ(card->user()->followerNumber(), 4);
  EXPECT_EQ(follow.currentTitle(), "已关注");
  EXPECT_EQ(card->buttonContainerView().fansButtonView().numberLabel().text(), "4");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0]["is_following"], true);
  EXPECT_EQ(posted[0]["no_disturb"], false);
  settle();
  ASSERT_TRUE(card->followingButtonContainerView().popTip());
  EXPECT_EQ(card->followingButtonContainerView().popTip()->text(), "通知开启");

  // The bell flips at once and goes back when the server refuses.
  api.route("/api/v4/followUser", FakeReply::json(R"({"meta": {"error_message": "不行"}})", 400));
  auto& bell = card->followingButtonContainerView().notificationButton();
  EXPECT_FALSE(bell.isSelected());
  bell.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  EXPECT_TRUE(bell.isSelected());
  EXPECT_EQ(card->followingButtonContainerView().popTip()->text(), "通知关闭");
  ASSERT_TRUE(pumpUntil([&] { return !bell.isSelected(); }));
  EXPECT_EQ(posted.size(), 1u);

  api.route("/api/v4/unfollowUser", FakeReply::json(R"({"meta": {"error_message": "稍后再试"}})", 400));
  follow.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([] {
    const auto& log = ui::TopBarMessage::log();
    return !log.empty() && log.back().text == "稍后再试";
  }));
  EXPECT_TRUE(card->user()->isFollowing().value_or(false));
  EXPECT_EQ(card->user()->followerNumber(), 4);

  api.route("/api/v4/unfollowUser", FakeReply::json(R"({"meta": {}, "data": {}})"));
  card->user()->setFollowerNumber(0);
  follow.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return !card->user()->isFollowing().value_or(true); }));
  EXPECT_EQ(card->user()->followerNumber(), 0) << "never below 0";
}

TEST_F(ProfileCardTest, AFollowAcceptedAfterTheCardMovedOnStillTellsTheOtherLists) {
  api.route(kReadUser, FakeReply::json(readReply(userJson(7))));
  auto followReply = FakeReply::json(R"({"meta": {}, "data": {}})");
  followReply.delay = std::chrono::milliseconds(150);
  api.route("/api/v4/followUser", followReply);
  std::vector<Value> posted;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLDisturbStatusChangeNotification, [&](const foundation::Notification& n) { posted.push_back(n.userInfo()); });
  auto card = show(user(7));
  ASSERT_TRUE(card);
  auto followed = card->user();
  card->followingButtonContainerView().followingButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  card->cardSponorUserCard(user(8));  // a sponsor tapped before the reply
  ASSERT_TRUE(pumpUntil([&] { return followed->isFollowing().value_or(false); }));
  ASSERT_TRUE(pumpUntil([&] { return !posted.empty(); }));
  EXPECT_EQ(posted[0]["user_id"], 7);
  EXPECT_EQ(posted[0]["is_following"], true);
}

TEST_F(ProfileCardTest, TheOlderDispatcherRunsTheActionOfEachCode) {
  api.route(kReadUser, FakeReply::json(R"({"meta": {"error_message": "x"}})", 500));
  for (const char* path : {"/api/v4/blockUser", "/api/v4/unblockUser", "/api/v4/removeUserFromConversation",
                           "/api/v4/inviteBroadcaster", "/api/v4/removeBroadcaster", "/api/v4/leaveMyAgent"}) {
    api.route(path, FakeReply::json(R"({"meta": {}, "data": {}})"));
  }
  struct Row {
    long code;
    std::string request;  // the path sent, or
    std::string alert;    // the title of the alert shown first
  };
  const Row rows[] = {{1, "/api/v4/blockUser", ""},          {2, "/api/v4/unblockUser", ""},
                      {3, "/api/v4/removeUserFromConversation", ""}, {4, "", "封停该用户账号"},
                      {5, "", ""},                           {6, "/api/v4/inviteBroadcaster", ""},
                      {7, "/api/v4/removeBroadcaster", ""},  {8, "/api/v4/leaveMyAgent", ""},
                      {9, "", "确定要禁言吗"},                {0, "", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    KWLProfileCardView::showProfileCardWithUser(user(7), std::optional<std::int64_t>(42), std::optional<std::int64_t>(9),
                                                nullptr);
    auto card = settle();
    ASSERT_TRUE(card);
    card->actionSheetMutArray() = {row.code};
    auto sheet = ui::AlertView::actionSheet("", {}, std::string("取消"), std::nullopt, {"x"});
    card->subSubScribeActionSheet(*sheet);
    sheet->show();
    const auto before = api.requestCount();
    ASSERT_TRUE(sheet->tapButtonAtIndex(0));
    if (!row.request.empty()) {
      EXPECT_TRUE(pumpUntil([&] { return !api.requestsTo(row.request).empty(); }));
    } else {
      settle();
      EXPECT_EQ(api.requestCount(), before) << "nothing sent";
    }
    auto alerts = ui::Application::shared().visibleAlerts();
    const bool asked = std::any_of(alerts.begin(), alerts.end(),
                                   [&](const auto& a) { return !row.alert.empty() && a->title() == row.alert; });
    EXPECT_EQ(asked, !row.alert.empty());
    for (auto& alert : alerts) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    api.clearRequests();
    settle();  // a removal from the group slides the card out
    card->dismiss();
  }
}

TEST_F(ProfileCardTest, AReadForAnEarlierUserIsDropped) {
  std::promise<void> release;
  auto released = release.get_future().share();
  api.route(kReadUser, [released](const FakeRequest& request) {
    if (request.body.find("\"user_id\":7") != std::string::npos) {
      released.wait_for(std::chrono::seconds(10));
      return FakeReply::json(readReply(userJson(7, R"(, "username": "stale")")));
    }
    return FakeReply::json(readReply(userJson(8, R"(, "username": "fresh")")));
  });
  bool dropped = false;
  auto previous = foundation::setLogSink([&](foundation::LogLevel, std::string_view, std::string_view message) {
    if (message.find("dropped a user reply") != std::string::npos) dropped = true;
  });
  KWLProfileCardView::showProfileCardWithUser(user(7), nullptr);
  settle();
  KWLProfileCardView::showProfileCardWithUser(user(8), nullptr);
  auto card = settle();
  ASSERT_TRUE(card);
  ASSERT_TRUE(pumpUntil([&] { return card->user()->userName() == "fresh"; }));
  release.set_value();
  EXPECT_TRUE(pumpUntil([&] { return dropped || card->user()->userName() == "stale"; }));
  foundation::setLogSink(previous);
  EXPECT_EQ(card->user()->userID(), 8);
  EXPECT_EQ(card->user()->userName(), "fresh");
}

// The card's read of the user, slow to come back, lands after a follow, a block and an unblock
// made from the card: what it carries predates them, so the card ends showing what the server
// then holds (the block ended both follows), not the old figures.
TEST_F(ProfileCardTest, AReadThatPredatesAFollowAndABlockDoesNotUndoThem) {
  // A server that keeps the follows both ways and the block: user 7 has 3 other fans,
  // follows 2 users, one of them the viewer.
  struct State {
    std::mutex lock;
    bool following = false, followedBy = true, blocking = false;
    std::string user() {
      std::lock_guard hold(lock);
      const auto flag = [](bool b) { return b ? "true" : "false"; };
      return R"({"id": 7, "username": "user7", "n_followers": )" + std::to_string(3 + following) +
             R"(, "n_following": )" + std::to_string(1 + followedBy) + R"(, "is_following": )" + flag(following) +
             R"(, "is_followed_by": )" + flag(followedBy) + R"(, "is_blocking": )" + flag(blocking) + "}";
    }
    FakeReply change(const std::function<void(State&)>& f) {
      std::lock_guard hold(lock);
      f(*this);
      return FakeReply::json(R"({"meta": {}, "data": {}})");
    }
  };
  auto state = std::make_shared<State>();
  std::promise<void> release;
  auto released = release.get_future().share();
  auto reads = std::make_shared<std::atomic<int>>(0);
  api.route(kReadUser, [state, released, reads](const FakeRequest&) {
    // The first read answers from the state at its arrival, and is held back.
    const std::string user = state->user();
    if (reads->fetch_add(1) == 0) released.wait_for(std::chrono::seconds(10));
    return FakeReply::json(readReply(user));
  });
  api.route("/api/v4/followUser", [state](const FakeRequest&) { return state->change([](State& s) { s.following = true; }); });
  api.route("/api/v4/blockUser", [state](const FakeRequest&) {
    return state->change([](State& s) { s.following = s.followedBy = false, s.blocking = true; });
  });
  api.route("/api/v4/unblockUser", [state](const FakeRequest&) { return state->change([](State& s) { s.blocking = false; }); });

  KWLProfileCardView::showProfileCardWithUser(user(7, R"(, "is_followed_by": true)"), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return reads->load() == 1; }));
  auto card = settle();
  ASSERT_TRUE(card);
  card->followingAction();
  ASSERT_TRUE(pumpUntil([&] { return card->user()->isFollowing().value_or(false); }));
  card->blockUser();
  ASSERT_TRUE(pumpUntil([&] { return card->user()->isBlocking().value_or(false); }));
  card->unBlockUser();
  ASSERT_TRUE(pumpUntil([&] { return !card->user()->isBlocking().value_or(true); }));
  const auto shownAfterActions = card->user();
  EXPECT_EQ(shownAfterActions->followerNumber(), 3);
  EXPECT_EQ(shownAfterActions->followingNumber(), 1);

  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return reads->load() >= 2 || card->user() != shownAfterActions; }));
  settle();
  ASSERT_TRUE(pumpUntil([&] { return card->user() != shownAfterActions; })) << "the card read the user again";
  const auto& shown = *card->user();
  EXPECT_EQ(shown.followerNumber(), 3);
  EXPECT_EQ(shown.followingNumber(), 1);
  EXPECT_FALSE(shown.isFollowing().value_or(true));
  EXPECT_FALSE(shown.isBlocking().value_or(true));
  auto& list = card->buttonContainerView();
  EXPECT_EQ(list.fansButtonView().numberLabel().text(), "3");
  EXPECT_EQ(list.followingsButtonView().numberLabel().text(), "1");
}

TEST_F(ProfileCardTest, ThePushReminderOpensTheSettingsOnSystem8AndLater) {
  api.route(kReadUser, FakeReply::json(readReply(userJson(7))));
  auto card = show(user(7));
  ASSERT_TRUE(card);
  ui::Device::current().setSystemVersion("9.0");
  ui::Application::shared().setOpenableSchemes({"app-settings"});  // a system that has a settings page
  card->showAuthorizationRemind();
  auto alerts = ui::Application::shared().visibleAlerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()->title(), "如何启用推送");
  ASSERT_TRUE(alerts.back()->tapButtonWithTitle("去设置"));
  ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
  EXPECT_EQ(ui::Application::shared().openedURLs().back(), "app-settings:");
  ui::Device::current().setSystemVersion("7.1");
  card->showAuthorizationRemind();
  alerts = ui::Application::shared().visibleAlerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()->numberOfButtons(), 1);
  alerts.back()->tapButtonAtIndex(0);
}

TEST_F(ProfileCardTest, APullOfMoreThan64PointsDismisses) {
  api.route(kReadUser, FakeReply::json(readReply(userJson(7))));
  auto card = show(user(7));
  ASSERT_TRUE(card);
  auto& scroll = card->animationScrollView();
  scroll.setContentOffset({0, -64});
  card->scrollViewDidEndDragging(scroll, false);
  settle();
  EXPECT_TRUE(KWLProfileCardView::current()) << "64 points spring back";
  scroll.setContentOffset({0, -65});
  card->scrollViewDidEndDragging(scroll, false);
  EXPECT_EQ(scroll.contentInset().top, 65) << "it leaves from where it was let go";
  settle();
  EXPECT_FALSE(KWLProfileCardView::current());
  EXPECT_FALSE(card->superview());

  // The next card starts from rest, not from where the last one was let go.
  card = show(user(8));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->animationScrollView().contentOffset().y, 0);
  EXPECT_EQ(card->cardContainerView().convertRectToView(card->cardContainerView().bounds(), window.get()).y(),
            card->cardFrame().y());
}

TEST_F(ProfileCardTest, TheCountersOpenSwitchAndCloseTheListsAndTheyPageAndSurviveARefresh) {
  api.route(kReadUser, FakeReply::json(readReply(userJson(7))));
  const std::string page1 = R"({"meta": {"next_url": "/api/v4/followingPage2"}, "data": {"users": [)" + userJson(11) +
                            ", " + userJson(12) + "]}}";
  api.route("/api/v4/getFollowingUsers", FakeReply::json(page1));
  api.route("/api/v4/getFollowedUsers", FakeReply::json(R"({"meta": {"next_url": null}, "data": {"users": []}})"));
  std::promise<void> release;
  auto released = release.get_future().share();
  api.route("/api/v4/followingPage2", [released](const FakeRequest&) {
    released.wait_for(std::chrono::seconds(10));
    return FakeReply::json(R"({"meta": {}, "data": {"users": [)" + userJson(13) + "]}}");
  });
  auto card = show(user(7));
  ASSERT_TRUE(card);
  auto& list = card->buttonContainerView();
  list.followingsButtonView().actionButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  EXPECT_TRUE(card->isShowScrollView());
  EXPECT_TRUE(card->centerContainerView().isHidden());
  EXPECT_EQ(card->cardContainerView().frame().y(), 20);
  EXPECT_EQ(card->cardContainerView().frame().height(), 667 - 40);
  auto& following = list.profileScrollView().followersTableView();
  ASSERT_TRUE(pumpUntil([&] { return following.peopleArray().size() == 2; }));
  const std::string body = api.requestsTo("/api/v4/getFollowingUsers").back().body;
  EXPECT_NE(body.find("\"user_id\":7"), std::string::npos);

  // A load-more that is still on its way when a refresh lands is dropped.
  following.loadPeopleData(following.nextURL());
  ASSERT_TRUE(pumpUntil([&] { return !api.requestsTo("/api/v4/followingPage2").empty(); }));
  const auto refreshes = api.requestsTo("/api/v4/getFollowingUsers").size();
  following.loadPeopleData(std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return api.requestsTo("/api/v4/getFollowingUsers").size() > refreshes; }));
  release.set_value();
  ASSERT_TRUE(pumpUntil([&] { return !following.isLoading(); }));
  std::vector<std::int64_t> ids;
  for (const auto& u : following.peopleArray()) ids.push_back(u->userID().value_or(0));
  EXPECT_EQ(ids, (std::vector<std::int64_t>{11, 12}));

  // Fans switches pages; fans again closes; the top bar's tap closes as well.
  list.fansButtonView().actionButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  EXPECT_EQ(list.profileScrollView().currentPage(), 1);
  list.fansButtonView().actionButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  EXPECT_FALSE(card->isShowScrollView());
  EXPECT_FALSE(card->centerContainerView().isHidden());
  EXPECT_EQ(card->cardContainerView().frame(), card->cardFrame());
}

TEST_F(ProfileCardTest, TheAvatarOpensTheAvatarScreenWhichOffersAChangeOnlyForOnesOwnAvatar) {
  for (const std::int64_t id : {42, 43}) {
    api.route(kReadUser, FakeReply::json(readReply(userJson(id))));
    auto card = show(user(id));
    ASSERT_TRUE(card);
    card->centerContainerView().avatarButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    settle();
    auto avatar = std::dynamic_pointer_cast<KWLAvatarViewController>(
        card->overlayViewController()->presentedViewControllerShared());
    ASSERT_TRUE(avatar) << id;
    EXPECT_EQ(avatar->user()->userID(), std::optional<std::int64_t>(id));
    EXPECT_EQ(avatar->changeButton() != nullptr, id == 42);
    avatar->backAction();
    settle();
    EXPECT_FALSE(card->overlayViewController()->presentedViewControllerShared());
    card->dismiss();
    settle();
  }
}

}  // namespace
}  // namespace kwltest
