// The room mounted in the viewer's screen: the overlay in its container, a fresh poller per
// broadcast, poll items routed to the overlay, the broadcast-wide banner, the hearts and the
// screen, and the cover hidden by the first video frame.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "gifts/KWLGiftDanmakuCell.h"
#include "gifts/KWLGiftDanmakuController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/room/KWLCommentModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerRoom.h"
#include "player/KWLPlayerViewController.h"
#include "room/KWLCommentTableViewController.h"
#include "room/KWLDanmuBroadcastView.h"
#include "room/KWLPlayerInputBar.h"
#include "room/KWLSponsorsRankView.h"
#include "room/KWLThumbUpEmitterView.h"
#include "tests/player/ScriptedMediaPlayer.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;

namespace kwltest {
namespace {

// Shared by the route and by the tests' request checks, so both refer to the same endpoint.
constexpr const char* kPoll = "/api/v4/getBroadcastActivities";

// Feeds the room scripted poll replies from a fake server and gives the screen a player that the
// test controls, so no media or real server is involved.
class PlayerRoomTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    storeSession();
    KWLUtility::loadLocalUser();
    // Empty but successful answers for the other requests of the screen. A test that needs
    // content, such as the sponsors test, sets its own route over one of these.
    for (const char* path : {"/api/v4/readBroadcast", "/api/v4/joinBroadcast", "/api/v4/leaveBroadcast",
                             "/api/v4/getChargeCommentProduct", "/api/v4/getPopularBroadcasts"}) {
      server.route(path, FakeReply::json(R"({"meta": {}, "data": {}})"));
    }
    // Hands out the queued replies in order, one for each poll. With an empty queue it answers
    // with no items and a next fetch after 100000 ms, so polling goes quiet for the short times
    // the tests advance.
    server.route(kPoll, [this](const FakeRequest&) {
      std::lock_guard lock(mutex);
      if (replies.empty()) return FakeReply::json(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {}})");
      auto r = FakeReply::json(replies.front());
      replies.erase(replies.begin());
      return r;
    });
    // Keeps the latest player in the fixture, so that a test can trigger its first frame by hand.
    KWLPlayerViewController::setMediaPlayerFactory([this](const std::string& url) {
      player = std::make_shared<ScriptedMediaPlayer>(url);
      return std::shared_ptr<media::MediaPlayer>(player);
    });
  }
  void TearDown() override {
    // The screen goes before the factory and the player. The factory captures this fixture, so it
    // must not stay installed after the test.
    if (screen) screen->stopPlay();
    screen.reset();
    KWLPlayerViewController::setMediaPlayerFactory(nullptr);
    player.reset();
    ShellTest::TearDown();
  }
  // The ids follow from the argument: broadcast(5) plays stream s5 and belongs to user 105.
  static std::shared_ptr<KWLBroadcast> broadcast(std::int64_t id) {
    return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(
        Value{{"id", id}, {"flv_play_url", "http://127.0.0.1:1935/live/s" + std::to_string(id) + ".flv"},
              {"is_live", true}, {"user", {{"id", 100 + id}}}});
  }
  std::vector<std::string> listed() {
    // Drains the main queue first, so that comments still waiting there are in the list before it
    // is read.
    drainMainQueue();
    std::vector<std::string> out;
    for (const auto& c : screen->room()->overlay()->commentViewController()->commentMutArray()) {
      out.push_back(c->commentBody().value_or(""));
    }
    return out;
  }

  // Guards `replies`, which the route handler empties while tests fill it.
  std::mutex mutex;
  std::vector<std::string> replies;
  std::shared_ptr<KWLPlayerViewController> screen;
  std::shared_ptr<ScriptedMediaPlayer> player;
};

TEST_F(PlayerRoomTest, PollItemsReachTheOverlayTheBannerAndTheScreen) {
  {
    std::lock_guard lock(mutex);
    // One reply with three destinations: the text comment for the list, the public one for the
    // banner and the like for the hearts.
    replies.push_back(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {"comments": [
        {"type": "text", "body": "hello", "user": {"id": 7, "username": "amy"}, "time_offset": 100},
        {"type": "public", "body": "wide", "user": {"id": 7, "username": "amy"}, "to_user": {"id": 8, "username": "bo"}}],
      "likes": [{"user_id": 7, "color_no": 4, "time_offset": 50}]}})");
  }
  screen = std::make_shared<KWLPlayerViewController>(broadcast(5), 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  ASSERT_TRUE(screen->room());
  EXPECT_EQ(screen->room()->overlay()->view()->superview(), screen->overlayContainerView().get());
  EXPECT_EQ(screen->room()->broadcastBanner()->superview(), screen->danmuBroadcastView().get());
  ASSERT_TRUE(screen->room()->activities());
  EXPECT_EQ(screen->room()->activities()->broadcastID(), 5);

  // Moves the clock by nothing, which lets work that is already due run without reaching the
  // items' time offsets.
  advance(std::chrono::milliseconds(0));
  // The first condition accepts a request to any path, and loading the screen may cause others, so
  // the second one waits for the poll itself.
  ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)) && pumpUntil([&] { return !server.requestsTo(kPoll).empty(); }));
  ASSERT_TRUE(pumpUntil([&] { return screen->room()->activities()->requestsInFlight() == 0; }));
  // Both counts are taken after the reply has been handled but before the clock moves. The checks
  // below thus require the heart to appear during the 0.2 seconds and not on arrival.
  const auto heartsBefore = screen->heartsEmitted();
  const auto drawnBefore = screen->heartView()->subviews().size();
  advanceSeconds(0.2);
  // The list must hold only the text comment; the public one belongs to the banner.
  EXPECT_EQ(listed(), std::vector<std::string>{"hello"});
  EXPECT_TRUE(screen->room()->broadcastBanner()->isShowing()) << "a broadcast-wide comment crosses the banner";
  EXPECT_EQ(screen->heartsEmitted(), heartsBefore + 1) << "another viewer's like rises as a heart";
  EXPECT_EQ(screen->heartView()->subviews().size(), drawnBefore + 1) << "and is drawn on the viewer's screen";

  // A new broadcast ends the old poller and starts a fresh one; the list is cleared.
  auto first = screen->room()->activities();
  screen->setBroadcast(broadcast(6));
  drainMainQueue();
  EXPECT_FALSE(first->broadcastID());
  ASSERT_TRUE(screen->room()->activities());
  EXPECT_EQ(screen->room()->activities()->broadcastID(), 6);
  EXPECT_TRUE(listed().empty());
}

TEST_F(PlayerRoomTest, OtherUsersGiftsShowOnTheGiftLinesAndNoneOutlivesTheRoom) {
  {
    std::lock_guard lock(mutex);
    // Two gifts in one reply: one from user 42, the viewer, and three castles from another user.
    // Only the second may reach the gift lines and the comment list.
    replies.push_back(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {"comments": [
        {"type": "sponsor_broadcast", "body": "b", "user": {"id": 42, "username": "tester"},
         "extra": {"sponsor_product": {"id": 3, "full_description": "mine"}, "n_sponsor_products": 1}},
        {"type": "sponsor_broadcast", "body": "b", "user": {"id": 7, "username": "amy"},
         "extra": {"sponsor_product": {"id": 5, "full_description": "a castle", "animation_code": "castle"},
                   "n_sponsor_products": 3}}]}})");
  }
  screen = std::make_shared<KWLPlayerViewController>(broadcast(5), 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  advance(std::chrono::milliseconds(0));
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsTo(kPoll).empty(); }));
  ASSERT_TRUE(pumpUntil([&] { return screen->room()->activities()->requestsInFlight() == 0; }));
  drainMainQueue();
  const auto& lines = screen->room()->overlay()->giftDanmakuController();
  ASSERT_TRUE(lines) << "another user's gift reaches the gift lines";
  EXPECT_EQ(lines->cell(0)->senderText(), "amy") << "the viewer's own gift from the poll is not shown again";
  EXPECT_TRUE(lines->cell(1)->senderText().empty());
  // Of the three castles one is on the first line, so two still wait. The comment list shows just
  // the first of them, as x1.
  EXPECT_EQ(lines->scheduler().preciousWaiting(), 2u);
  EXPECT_EQ(listed(), std::vector<std::string>{"a castle x1"});

  screen->setBroadcast(broadcast(6));  // a swipe into the next room
  drainMainQueue();
  // Waiting gifts belong to the room they were sent in, so the change of broadcast must empty the
  // queue and hide the lines.
  EXPECT_EQ(lines->scheduler().preciousWaiting(), 0u);
  EXPECT_TRUE(lines->view()->isHidden());
}

TEST_F(PlayerRoomTest, TheFirstVideoFrameHidesTheCover) {
  screen = std::make_shared<KWLPlayerViewController>(broadcast(5), 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  drainMainQueue();
  auto& overlay = *screen->room()->overlay();
  // Checked before the frame as well, so that the change below can be put down to the frame.
  EXPECT_FALSE(overlay.enableFullScreen());
  ASSERT_TRUE(player);
  player->firstFrame();
  drainMainQueue();
  // Hiding the cover takes time on the test clock, so draining the queue alone is not enough
  // before the check.
  advanceSeconds(0.3);
  EXPECT_TRUE(overlay.enableFullScreen());
}

// Each read's week top sponsors fill the overlay's strip; the keyboard lifts the overlay
// while its input bar is active and lets it down when it hides.
TEST_F(PlayerRoomTest, ReadSponsorsReachTheStripAndTheKeyboardLiftsTheOverlay) {
  // Set before the screen loads, because the sponsors come with the read that loading starts.
  server.route("/api/v4/readBroadcast", FakeReply::json(R"({"meta": {}, "data": {"broadcast": {"id": 5,
      "flv_play_url": "http://127.0.0.1:1935/live/s5.flv", "is_live": true, "user": {"id": 105}},
      "week_top_sponsors": [{"id": 71, "username": "a"}, {"id": 72, "username": "b"}]}})"));
  // The keyboard is one shared object, so it is reset before and after the test to keep its state
  // from reaching other tests.
  ui::Keyboard::shared().reset();
  screen = std::make_shared<KWLPlayerViewController>(broadcast(5), 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  auto& overlay = *screen->room()->overlay();
  ASSERT_TRUE(pumpUntil([&] { return overlay.sponsorRankView() && !overlay.sponsorRankView()->isHidden(); }));
  ASSERT_EQ(overlay.sponsorRankView()->userArray().size(), 2u);
  EXPECT_EQ(overlay.sponsorRankView()->userArray()[0]->userID(), 71);

  // The resting frame is the reference for both directions. With a keyboard 300 high, an overlay
  // resting at y 0 must move to -300 and keep its height: it is shifted, not resized.
  const auto rest = overlay.view()->frame();
  overlay.inputBar()->setActive(true);
  ASSERT_TRUE(ui::Keyboard::shared().isVisible());
  EXPECT_EQ(overlay.view()->frame().y(), rest.y() - ui::Keyboard::shared().height());
  EXPECT_EQ(overlay.view()->frame().height(), rest.height());
  overlay.inputBar()->setActive(false);
  // The lift is checked at once, but the way down is given half a second on the test clock before
  // the frame must equal the resting one.
  advanceSeconds(0.5);
  EXPECT_EQ(overlay.view()->frame(), rest);
  ui::Keyboard::shared().reset();
}

}  // namespace
}  // namespace kwltest
