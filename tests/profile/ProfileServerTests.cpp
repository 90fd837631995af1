// The profile card against the real local back end (kwl-server's code on 127.0.0.1 with
// SQLite), two users: A opens B's card from B's room, follows B (both counts move once),
// finds itself in B's fans list, then blocks and unblocks B from the settings sheet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>

#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableViewCell.h"
#include "profile/card/KWLFollowButton.h"
#include "profile/card/KWLProfileCardButtonView.h"
#include "profile/card/KWLProfileScrollView.h"
#include "profile/KWLContactsManager.h"
#include "profile/KWLProfileCardView.h"
#include "profile/lists/KWLFollowerTableView.h"
#include "profile/lists/KWLProfileDetailViewController.h"
#include "server/app/ServerApp.h"
#include "tests/room/RoomTestSupport.h"
#include "tests/server/ServerTestSupport.h"

namespace kwltest {
namespace {

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             foundation::Clock::current().wallNow().time_since_epoch())
      .count();
}

class ProfileServerTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    auto options = servertest::inProcessOptions(dataRoot().path() + "/server", [] { return wallMs(); });
    options.startIngest = false;
    server = std::make_unique<kwlserver::ServerApp>(options);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    client = std::make_unique<servertest::ApiClient>(server->origin(), [] { return wallMs(); });
    const std::string path = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(path, servertest::clientConfigurationFor(server->origin())).ok());
    useConfiguration(path);
    a = servertest::signInWithFixedCode(*client, "13900000061", servertest::kFixedSmsCode);
    b = servertest::signInWithFixedCode(*client, "13900000062", servertest::kFixedSmsCode);
    const auto created = call(b, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    ASSERT_EQ(created.status, 200) << created.text;
    broadcastID = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(b, "startBroadcast", {{"broadcast_id", broadcastID}}).status, 200);
    auto me = std::make_shared<KWLUser>();
    me->setUserID(a.id);
    me->setUserName(std::string("A"));
    KWLUtility::loginSuccess(me, a.sessionKey);
    KWLUtility::setCurrentUser(me);
  }
  void TearDown() override {
    if (auto card = KWLProfileCardView::current()) card->dismiss();
    server->stop();
    RoomTest::TearDown();
  }
  servertest::Reply call(const servertest::SignedInUser& who, const std::string& op, servertest::json body) {
    servertest::RequestOptions options;
    options.sessionKey = who.sessionKey;
    return client->post(op, std::move(body), options);
  }
  servertest::json userSeenBy(const servertest::SignedInUser& who, std::int64_t id) {
    return call(who, "readUser", {{"user_id", id}}).data()["user"];
  }
  void settle() {
    for (int i = 0; i < 20; ++i) {
      advanceSeconds(0.05);
      pumpUntil([] { return false; }, std::chrono::milliseconds(5));
    }
  }
  // Draws the window; kept in $KWL_SCREENSHOT_DIR when set. Its size in bytes.
  std::uintmax_t screenshot(const std::string& name) {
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
  bool chooseInSheet(KWLProfileCardView& card, const std::string& title) {
    card.topContainerView().settingButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto alerts = ui::Application::shared().visibleAlerts();
    return !alerts.empty() && alerts.back()->tapButtonWithTitle(title);
  }

  std::unique_ptr<kwlserver::ServerApp> server;
  std::unique_ptr<servertest::ApiClient> client;
  servertest::SignedInUser a, b;
  std::int64_t broadcastID = 0;
};

TEST_F(ProfileServerTest, AFollowsBFromBsRoomFindsItselfAmongBsFansAndBlocksAndUnblocksB) {
  ASSERT_EQ(call(b, "followUser", {{"user_id", a.id}}).status, 200);  // B follows A back
  // B's room hands over the user it knows: only the identifier and name.
  auto known = std::make_shared<KWLUser>();
  known->setUserID(b.id);
  known->setUserName(std::string("B"));
  KWLProfileCardView::showProfileCardWithUser(known, broadcastID, true, false, nullptr);
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card);
  ASSERT_TRUE(pumpUntil([&] { return card->user() != known; })) << "the full user is read";
  settle();
  EXPECT_EQ(card->user()->liveBroadcastID(), broadcastID);
  EXPECT_FALSE(card->centerContainerView().liveButton().isHidden()) << "B is live";
  auto& follow = card->followingButtonContainerView().followingButton();
  EXPECT_EQ(follow.currentTitle(), "关注他");

  follow.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  follow.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return card->user()->isFollowing().value_or(false); }));
  settle();
  EXPECT_EQ(follow.currentTitle(), "已关注");
  EXPECT_EQ(userSeenBy(a, b.id)["n_followers"], 1);
  EXPECT_EQ(userSeenBy(a, a.id)["n_following"], 1);
  EXPECT_EQ(card->buttonContainerView().fansButtonView().numberLabel().text(), "1");
  EXPECT_GT(screenshot("profile_card_other.png"), 10000u);

  // B's fans list holds A.
  auto& list = card->buttonContainerView();
  list.fansButtonView().actionButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  auto& fans = list.profileScrollView().fansTableView();
  ASSERT_TRUE(pumpUntil([&] { return fans.peopleArray().size() == 1; }));
  EXPECT_EQ(fans.peopleArray()[0]->userID(), a.id);
  settle();
  EXPECT_TRUE(card->isShowScrollView());
  EXPECT_GT(screenshot("profile_card_fans.png"), 10000u);

  // Blocking from the sheet closes the lists, hides the counters and reaches the server.
  ASSERT_TRUE(chooseInSheet(*card, "加入黑名单"));
  ASSERT_TRUE(pumpUntil([&] { return card->user()->isBlocking().value_or(false); }));
  settle();
  EXPECT_FALSE(card->isShowScrollView());
  EXPECT_TRUE(card->buttonContainerView().isHidden());
  EXPECT_FALSE(card->followingButtonContainerView().blockingButton().isHidden());
  EXPECT_EQ(call(a, "getMyBlockingUsers", servertest::json::object()).data()["users"][0]["id"], b.id);
  EXPECT_GT(screenshot("profile_card_blocked.png"), 10000u);

  ASSERT_TRUE(chooseInSheet(*card, "解除黑名单"));
  ASSERT_TRUE(pumpUntil([&] { return !card->user()->isBlocking().value_or(true); }));
  settle();
  EXPECT_FALSE(card->buttonContainerView().isHidden());
  EXPECT_TRUE(call(a, "getMyBlockingUsers", servertest::json::object()).data()["users"].empty());
  // The block ended both follows: the counts shown are the server's.
  const auto seen = userSeenBy(a, b.id);
  EXPECT_EQ(seen["n_followers"], 0);
  EXPECT_EQ(seen["n_following"], 0);
  EXPECT_EQ(card->buttonContainerView().fansButtonView().numberLabel().text(), "0");
  EXPECT_EQ(card->buttonContainerView().followingsButtonView().numberLabel().text(), "0");

  // A's own card: no bottom bar, no settings button.
  auto me = std::make_shared<KWLUser>();
  me->setUserID(a.id);
  KWLProfileCardView::showProfileCardWithUser(me, nullptr);
  settle();
  ASSERT_TRUE(pumpUntil([&] { return card->user()->userID() == a.id && card->user() != me; }));
  settle();
  EXPECT_TRUE(card->followingButtonContainerView().isHidden());
  EXPECT_EQ(card->cardContainerView().frame().height(), 250);
  EXPECT_GT(screenshot("profile_card_own.png"), 10000u);
  card->dismiss();

  // B in A's blacklist screen, unblocked by a swipe.
  ASSERT_EQ(call(a, "blockUser", {{"user_id", b.id}}).status, 200);
  auto screen = std::make_shared<KWLProfileDetailViewController>(KWLProfileDetailViewController::Blacklist,
                                                                 KWLUtility::currentUser());
  auto navigation = std::make_shared<ui::NavigationController>(screen);
  window->setRootViewController(navigation);
  auto table = std::dynamic_pointer_cast<KWLFollowerTableView>(screen->tableView());
  ASSERT_TRUE(table);
  ASSERT_TRUE(pumpUntil([&] { return table->peopleArray().size() == 1; }));
  settle();
  EXPECT_EQ(screen->navigationItem().title(), "黑名单");
  auto row = table->cellForRow({0, 0});
  ASSERT_TRUE(row);
  EXPECT_GE(row->convertRectToView(row->bounds(), window.get()).y(), 64) << "below the navigation bar";
  EXPECT_GT(screenshot("profile_blacklist.png"), 10000u);
  table->unblockUser(b.id);
  ASSERT_TRUE(pumpUntil([&] { return table->peopleArray().empty(); }));
  EXPECT_TRUE(call(a, "getMyBlockingUsers", servertest::json::object()).data()["users"].empty());
}

TEST_F(ProfileServerTest, TheRoomsTwentyFourHourMuteOnlyStopsComments) {
  // A broadcasts and opens B's card from its own room.
  const auto created = call(a, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  ASSERT_EQ(created.status, 200) << created.text;
  const auto room = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(a, "startBroadcast", {{"broadcast_id", room}}).status, 200);
  ASSERT_EQ(call(b, "followUser", {{"user_id", a.id}}).status, 200);
  auto known = std::make_shared<KWLUser>();
  known->setUserID(b.id);
  KWLProfileCardView::showProfileCardWithUser(known, room, true, true, nullptr);
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card);
  ASSERT_TRUE(pumpUntil([&] { return card->user() != known; }));
  settle();
  ASSERT_TRUE(chooseInSheet(*card, "禁言24小时"));
  auto confirm = ui::Application::shared().visibleAlerts().back();
  EXPECT_EQ(confirm->message(), "禁言后，24小时自动解除禁言");
  ASSERT_TRUE(confirm->tapButtonWithTitle("确定"));
  const auto comment = [&] {
    return call(b, "commentOnBroadcast", {{"broadcast_id", room}, {"body", "hello"}, {"type", "text"}});
  };
  ASSERT_TRUE(pumpUntil([&] { return comment().status == 400; })) << "B may not comment in A's room";
  EXPECT_EQ(call(b, "joinBroadcast", {{"broadcast_id", room}}).status, 200) << "but still watches";
  EXPECT_EQ(userSeenBy(b, a.id)["is_following"], true) << "and still follows";
  EXPECT_TRUE(call(a, "getMyBlockingUsers", servertest::json::object()).data()["users"].empty()) << "no blacklist";
  EXPECT_FALSE(card->user()->isBlocking().value_or(false));
  EXPECT_FALSE(card->buttonContainerView().isHidden());
}

// A mute the server refuses (A is not the broadcaster of B's room) is told in the card.
TEST_F(ProfileServerTest, ARefusedMuteIsTold) {
  const auto created = call(b, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
  ASSERT_EQ(created.status, 200) << created.text;
  const auto room = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(call(b, "startBroadcast", {{"broadcast_id", room}}).status, 200);
  auto known = std::make_shared<KWLUser>();
  known->setUserID(b.id);
  KWLProfileCardView::showProfileCardWithUser(known, room, true, true, nullptr);
  auto card = KWLProfileCardView::current();
  ASSERT_TRUE(card);
  ASSERT_TRUE(pumpUntil([&] { return card->user() != known; }));
  settle();
  ASSERT_TRUE(chooseInSheet(*card, "禁言24小时"));
  ASSERT_TRUE(ui::Application::shared().visibleAlerts().back()->tapButtonWithTitle("确定"));
  ASSERT_TRUE(pumpUntil([&] {
    const auto alerts = ui::Application::shared().visibleAlerts();
    return !alerts.empty() && alerts.back()->message() == "只有主播可以禁言";
  })) << "the refusal was swallowed";
}

TEST_F(ProfileServerTest, AnAddressBookFolderUploadsOnceWithinThreeDaysAndFindsB) {
  const std::string folder = dataRoot().path() + "/contacts";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(foundation::writeFileAtomically(folder + "/friends.vcf",
                                              "BEGIN:VCARD\nVERSION:3.0\nFN:B\nTEL:+86 139 0000 0062\nEND:VCARD\n"
                                              "BEGIN:VCARD\nVERSION:3.0\nFN:Stranger\nTEL:13700000000\nEND:VCARD\n")
                  .ok());
  auto& contacts = KWLContactsManager::sharedInstance();
  contacts.setFolder(folder);
  services::PermissionCenter::setShared(
      std::make_shared<services::FakePermissionCenter>(services::PermissionStatus::Authorized));
  ui::Device::current().setRegionCode("CN");
  foundation::UserDefaults::standard().remove(kContactsDataKey);
  const auto upload = [&] {
    std::optional<bool> sent;
    contacts.uploadContacts([&](bool s) { sent = s; });
    EXPECT_TRUE(pumpUntil([&] { return sent.has_value(); }));
    return sent.value_or(false);
  };
  ASSERT_TRUE(upload());
  const auto friends = call(a, "getFriends", servertest::json::object()).data()["contact_friends"];
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0]["id"], b.id);
  EXPECT_FALSE(upload()) << "not again within three days";
  services::PermissionCenter::resetShared();
}

}  // namespace
}  // namespace kwltest
