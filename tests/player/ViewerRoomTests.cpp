// The viewer's room as the viewer meets it, through real touches on the window: the
// overlay's controls against the screen's heart tap, the hearts drawn, the room following
// every broadcast the screen takes, the end of a broadcast with nowhere to go, the links of
// system lines, and gifts confirmed after the room has moved on.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "models/profile/KWLFollowshipSetting.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "models/room/KWLVote.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "player/KWLGiftPanelRequest.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerLoadingView.h"
#include "player/KWLPlayerRoom.h"
#include "player/KWLPlayerViewController.h"
#include "room/KWLBroadcastActivities.h"
#include "room/KWLDanmuBroadcastView.h"
#include "room/KWLLiveTopBriefView.h"
#include "room/KWLPlayerInputBar.h"
#include "room/KWLThumbUpEmitterView.h"
#include "room/KWLVotingController.h"
#include "platform/ui/Renderer.h"
#include "tests/media/StreamFixtures.h"
#include "tests/player/ScriptedMediaPlayer.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Ffprobe.h"

using foundation::Value;

namespace kwltest {
namespace {

// The path the room polls for news. The fixture scripts its replies, and tests count its requests
// to tell whether polling goes on.
constexpr const char* kPoll = "/api/v4/getBroadcastActivities";

// Builds the JSON form, so the same data can serve as a server reply or become a model. Id 5 with
// no URL gives /live/s5.flv on port 1935, broadcaster 105 and the name "host5".
Value broadcastValue(std::int64_t id, bool live = true, std::int64_t watching = 0, std::string url = "") {
  if (url.empty()) url = "http://127.0.0.1:1935/live/s" + std::to_string(id) + ".flv";
  return Value{{"id", id},
               {"flv_play_url", url},
               {"is_live", live},
               {"is_offline", false},
               {"n_watching", watching},
               {"user", {{"id", 100 + id}, {"username", "host" + std::to_string(id)}}}};
}

std::shared_ptr<KWLBroadcast> broadcast(std::int64_t id, bool live = true, std::int64_t watching = 0,
                                        const std::string& url = "") {
  return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(broadcastValue(id, live, watching, url));
}

// A body that cannot be parsed becomes a null Value, so a comparison with the expected field fails
// instead of reading garbage.
Value body(const FakeRequest& r) { return foundation::parseJson(r.body).value_or(Value()); }

// A 3 s 320x240 H.264 and AAC clip as FLV, made by ffmpeg; empty without it.
std::string makeClip() {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const auto folder = std::filesystem::temp_directory_path() / ("kwl-edge-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto clipPath = (folder / "clip.flv").string();
  // Starts as a failure, so the clip is returned only if the command reported exit code 0.
  int code = -1;
  // Picture and tone are generated by ffmpeg itself, so no media file is needed. At 25 frames a
  // second, `-g 25` gives a key frame about once a second, and `-bf 0` leaves out B-frames.
  kwltest::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                      "-i sine=frequency=440:sample_rate=44100 -t 3 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
                      "-pix_fmt yuv420p -c:a aac -b:a 64k -f flv '" + clipPath + "'",
                      &code, true);
  std::ostringstream bytes;
  // Reads the whole file through a temporary stream, which is closed at the end of this statement,
  // before the folder is deleted.
  bytes << std::ifstream(clipPath, std::ios::binary).rdbuf();
  std::filesystem::remove_all(folder);
  return code == 0 ? bytes.str() : std::string();
}

// Puts a whole player screen in the window, against a scripted server and a scripted player. open
// brings up a room, poll delivers one activity reply, and touch presses a view as a finger would.
// The factory stores each new player in `player`, so that pointer changes when the screen
// reconnects; a test that needs the old player must copy it first. Route handlers share their data
// with the test under `mutex`.
class ViewerRoomTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The session has to be stored before loadLocalUser, which reads the user back from what is
    // stored.
    storeSession();
    KWLUtility::loadLocalUser();
    // An empty success is enough for these calls. The empty getPopularBroadcasts reply also means
    // there is no other broadcast to move to, which the test of an ended broadcast depends on.
    for (const char* path : {"/api/v4/joinBroadcast", "/api/v4/leaveBroadcast", "/api/v4/likeBroadcast",
                             "/api/v4/getPopularBroadcasts", "/api/v4/commentOnBroadcast", "/api/v4/getUserIP",
                             "/api/v4/bulkSponsorBroadcast", "/api/v4/getBroadcastOnlineViewers"}) {
      server.route(path, FakeReply::json(R"({"meta": {}, "data": {}})"));
    }
    server.route("/api/v4/getChargeCommentProduct",
                 FakeReply::json(R"({"meta": {}, "data": {"tips": "t", "sponsor_product": {"n_bars": 1}}})"));
    // Product 3 is the same rose at 1 bar that the gift test later confirms.
    server.route("/api/v4/getSponsorProducts", FakeReply::json(R"({"meta": {}, "data": {"sponsor_products": [
        {"id": 3, "full_description": "a rose", "n_bars": 1, "n_max": 99}]}})"));
    server.route("/api/v4/readMe", FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "n_bars": 50}}})"));
    // Answers for whichever id was asked, and always as live. readWatching and readURL let a test
    // give the read values that differ from those the screen was opened with.
    server.route("/api/v4/readBroadcast", [this](const FakeRequest& r) {
      const auto id = body(r).value("broadcast_id", std::int64_t(0));
      std::lock_guard lock(mutex);
      return FakeReply::json(Value{{"meta", Value::object()},
                                   {"data", {{"broadcast", broadcastValue(id, true, readWatching, readURL)}}}}
                                 .dump());
    });
    // Replies are handed out first in, first out, one per poll. With none queued the room gets an
    // empty reply and is told to come back in 100000 ms, so it does not poll again until a test
    // moves the clock by 100 seconds.
    server.route(kPoll, [this](const FakeRequest&) {
      std::lock_guard lock(mutex);
      if (replies.empty()) return FakeReply::json(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {}})");
      auto r = FakeReply::json(replies.front());
      replies.erase(replies.begin());
      return r;
    });
    // Replaces the real player for the whole process and captures `this`, so TearDown must remove
    // it before the fixture goes.
    KWLPlayerViewController::setMediaPlayerFactory([this](const std::string& url) {
      player = std::make_shared<ScriptedMediaPlayer>(url);
      return std::shared_ptr<media::MediaPlayer>(player);
    });
  }
  // Playback is stopped while the screen still exists, then the screen is released. Passing
  // nullptr as the factory also removes one that a test installed itself.
  void TearDown() override {
    if (screen) screen->stopPlay();
    screen.reset();
    KWLPlayerViewController::setMediaPlayerFactory(nullptr);
    player.reset();
    ShellTest::TearDown();
  }

  void open(std::int64_t id) {
    // An empty readURL falls through to the address built from the id. A test that wants its own
    // server must therefore set readURL before calling open.
    screen = std::make_shared<KWLPlayerViewController>(broadcast(id, true, 0, readURL), 0);
    window->setRootViewController(screen);
    screen->loadViewIfNeeded();
    window->layoutIfNeeded();
    // The join request shows that the room has really started. Draining afterwards runs what was
    // queued on the main queue up to that point.
    ASSERT_TRUE(waitForRequests("/api/v4/joinBroadcast", 1));
    drainMainQueue();
  }
  // Lets the armed poll go and waits until its reply has been taken.
  void poll(const std::string& reply) {
    // Waits until an earlier poll has been answered and none is under way. Otherwise the queued
    // reply could be taken by a poll that was already running, and the clock step below would have
    // no armed timer to fire.
    ASSERT_TRUE(pumpUntil([&] {
      return !server.requestsTo(kPoll).empty() && screen->room()->activities() &&
             screen->room()->activities()->requestsInFlight() == 0;
    }));
    {
      std::lock_guard lock(mutex);
      replies.push_back(reply);
    }
    // Counted before the clock moves, so the wait below cannot be satisfied by an older request.
    const auto before = server.requestsTo(kPoll).size();
    // Exactly the 100000 ms that both the idle reply and update() ask for.
    advanceSeconds(100);
    // Both conditions are needed: the count shows the new poll was sent, and zero in flight shows
    // its reply has come back.
    ASSERT_TRUE(pumpUntil([&] {
      return server.requestsTo(kPoll).size() > before && screen->room()->activities() &&
             screen->room()->activities()->requestsInFlight() == 0;
    }));
    drainMainQueue();
  }
  // Keeps the same 100 second interval as the idle reply, so poll can be called again afterwards.
  static std::string update(std::int64_t id, bool live, std::int64_t watching) {
    return Value{{"meta", {{"n_next_fetch_ms", 100000}}}, {"data", {{"broadcast", broadcastValue(id, live, watching)}}}}
        .dump();
  }
  // A finger on the middle of `view`, through the window's hit testing.
  ui::View* touch(ui::View& view) {
    // Converts the centre of the view to window coordinates and returns the view that hit testing
    // chose. That may be another view lying on top, so callers compare it with the one they aimed
    // at.
    const ui::Rect b = view.bounds();
    return ui::EventSynthesizer::tap(*window, view.convertPointToView({b.x() + b.width() / 2, b.y() + b.height() / 2}, nullptr));
  }
  // Valid only after open, since it goes through the screen and its room.
  KWLPlayerContainerViewController& overlay() { return *screen->room()->overlay(); }

  // Held by the handlers while they read the fields below, and by poll while it queues a reply.
  std::mutex mutex;
  std::vector<std::string> replies;
  std::int64_t readWatching = 0;
  std::string readURL;  // the play URL the server gives (empty: the broadcast's own)
  std::shared_ptr<KWLPlayerViewController> screen;
  std::shared_ptr<ScriptedMediaPlayer> player;
};

TEST_F(ViewerRoomTest, TheOverlaysControlsTakeTouchesAndTheRestOfTheScreenLikes) {
  open(5);
  player->firstFrame();
  auto& bar = *overlay().inputBar();

  // The comment field: typing starts, no like is counted.
  EXPECT_EQ(touch(bar.textField()), &bar.textField());
  EXPECT_TRUE(bar.textField().isFirstResponder());
  EXPECT_EQ(screen->tapCount(), 0u);
  bar.textField().insertText("你好");
  // The text just typed may change the bar's layout, and touch aims by the button's current
  // bounds, so layout has to be up to date first.
  window->layoutIfNeeded();
  EXPECT_EQ(touch(bar.sendButton()), &bar.sendButton());
  ASSERT_TRUE(waitForRequests("/api/v4/commentOnBroadcast", 1));
  const auto sent = body(server.requestsTo("/api/v4/commentOnBroadcast")[0]);
  EXPECT_EQ(sent["body"], "你好");
  EXPECT_EQ(sent["broadcast_id"], 5);
  ASSERT_TRUE(pumpUntil([&] { return !overlay().isSending(); }));
  // Sending puts the bar back to rest. Laying out again gives the later touches the final
  // positions.
  window->layoutIfNeeded();
  EXPECT_EQ(screen->tapCount(), 0u);

  // Anywhere else the tap is a like, drawn as a rising heart.
  const auto heartsBefore = screen->heartView()->subviews().size();
  // A point above the input bar where no control of the overlay lies, so the touch falls through
  // to the screen.
  ui::EventSynthesizer::tap(*window, {120, 300});
  EXPECT_EQ(screen->tapCount(), 1u);
  EXPECT_EQ(screen->heartView()->subviews().size(), heartsBefore + 1);

  // The info button opens the room detail panel.
  EXPECT_EQ(touch(bar.showDetailButton()), &bar.showDetailButton());
  EXPECT_TRUE(overlay().showingBroadcastDetailView());
  overlay().dismissBroadastDetailView();
  // Lets the panel finish closing, so it no longer covers the gift button pressed next.
  advanceSeconds(1);
  ASSERT_FALSE(overlay().showingBroadcastDetailView());

  // The gift button opens the gift panel over the room.
  const auto likes = screen->tapCount();
  EXPECT_EQ(touch(bar.sponsorButton()), &bar.sponsorButton());
  EXPECT_EQ(screen->tapCount(), likes) << "the button's touch is not a like";
  settle();
  EXPECT_TRUE(screen->presentedViewController());
}

TEST_F(ViewerRoomTest, TheRoomFollowsEveryBroadcastTheScreenTakes) {
  // open passes a broadcast with 0 viewers, so a 3 on the button can only have come from the read
  // reply.
  readWatching = 3;
  open(5);
  ASSERT_TRUE(pumpUntil([&] { return overlay().peopleButton().titleForState(ui::ControlStates::Normal) == "3"; })) << "the read's viewers";
  poll(update(5, true, 4));
  // Both must hold the same broadcast, so a change that reaches the screen cannot leave the
  // overlay on an older one.
  EXPECT_EQ(overlay().broadcast(), screen->broadcast());
  EXPECT_EQ(overlay().peopleButton().titleForState(ui::ControlStates::Normal), "4") << "the poll's viewers";
}

// The brief's follow button follows the broadcaster, a second tap on a followed broadcaster
// unfollows, and a refused request changes nothing and shows nothing.
TEST_F(ViewerRoomTest, TheFollowButtonTogglesAndAFailureChangesNothing) {
  // Atomic because the server's handler reads it while the test changes it between steps.
  std::atomic<bool> refuse{false};
  for (const char* path : {"/api/v4/followUser", "/api/v4/unfollowUser"}) {
    server.route(path, [&refuse](const FakeRequest&) {
      return refuse ? FakeReply::json(R"({"meta": {"code": 500, "error_message": "no"}})", 500)
                    : FakeReply::json(R"({"meta": {}, "data": {}})");
    });
  }
  open(5);
  // The steps change this user in place, so the follow state is read from the same object after
  // each of them.
  const auto host = screen->broadcast()->user();
  const auto subviewsBefore = screen->view()->subviews().size();
  struct Step {
    bool refused;
    const char* path;
    bool followingAfter;
  };
  // The steps build on each other. The first follows, the second takes that back, and the refused
  // third starts from "not following" and has to stay there.
  const Step steps[] = {{false, "/api/v4/followUser", true},
                        {false, "/api/v4/unfollowUser", false},
                        {true, "/api/v4/followUser", false}};
  std::size_t sent = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.path);
    refuse = step.refused;
    // followUser is used twice, so the wait is for one more request than before; a fixed count of
    // 1 would already be met in the third step.
    const auto before = server.requestsTo(step.path).size();
    bool completed = false;
    overlay().toggleFollowStatusWithNoDisturb(host, false, [&completed] { completed = true; });
    ASSERT_TRUE(waitForRequests(step.path, before + 1));
    // The completion must run for the refused request too, or this wait would time out in the
    // third step.
    ASSERT_TRUE(pumpUntil([&] { return completed; }));
    EXPECT_EQ(server.requestsTo(step.path).size(), before + 1);
    EXPECT_EQ(host->isFollowing().value_or(false), step.followingAfter);
    ++sent;
  }
  EXPECT_EQ(body(server.requestsTo("/api/v4/followUser")[0])["no_disturb"], false);
  // The setting written by the successful follow is still there after the unfollow and the refused
  // attempt.
  ASSERT_TRUE(host->followshipSetting());
  EXPECT_EQ(host->followshipSetting()->noDisturb(), std::optional<bool>(false));
  EXPECT_EQ(screen->view()->subviews().size(), subviewsBefore) << "a failed follow shows no message";
  EXPECT_EQ(sent, 3u);
}

// A swipe clears the room even when the list holds only the broadcast shown (the switch comes
// back to it): the typed text and the hearts in flight go. A new stream hides the last one's
// vote; a vertical pan and leaving put the keyboard away.
TEST_F(ViewerRoomTest, ASwipeClearsTheRoomARestartHidesTheVoteAndLeavingEndsTyping) {
  open(5);
  player->firstFrame();
  auto& bar = *overlay().inputBar();
  // With only broadcast 5 in the list, a swipe can lead nowhere but back to it. Clearing must
  // therefore not depend on the id having changed.
  screen->setupLoopArrayWithObj(KWLPlayerViewController::BroadcastList{broadcast(5)});
  bar.setActive(true);
  bar.textField().insertText("half");
  // Puts a heart in flight directly, so there is something for the swipe to remove.
  screen->addHeart();
  ASSERT_FALSE(screen->heartView()->subviews().empty());
  screen->changeBroadcast(true);
  EXPECT_EQ(bar.textField().text(), "");
  EXPECT_TRUE(screen->heartView()->subviews().empty());

  // The vote needs no options here, since only whether the panel is visible matters.
  overlay().updateVote(KWLBaseModel::objectWithKeyValues<KWLVote>(
      Value{{"id", 1}, {"status", "started"}, {"vote_options", Value::array()}}));
  ASSERT_FALSE(overlay().votingController()->view()->isHidden());
  // Id 6 starts another stream, and its broadcast carries no vote of its own.
  screen->setBroadcast(broadcast(6));
  EXPECT_TRUE(overlay().votingController()->view()->isHidden()) << "the new stream's restart hides the vote";

  // Typing is started again so that the next call has something to end. Leaving must close the bar
  // itself.
  bar.setActive(true);
  screen->dismissAnimated(true);
  EXPECT_FALSE(bar.active());
}

// A heart tap and a vertical pan on the room put the comment bar away, as leaving does.
TEST_F(ViewerRoomTest, AHeartTapAndAVerticalPanEndTyping) {
  open(5);
  player->firstFrame();
  auto& bar = *overlay().inputBar();
  // In window coordinates, because sendTouches below is given to the window and not to the
  // screen's view.
  const ui::Point centre = screen->view()->convertPointToView(screen->view()->bounds().center(), window.get());
  // Each new finger gets its own id through the pre-increment, 301 for the tap and 302 for the
  // pan. The later phases reuse that id to belong to the same touch.
  int touch = 300;

  bar.setActive(true);
  ASSERT_TRUE(bar.active());
  const auto heartsBefore = screen->heartView()->subviews().size();
  // Down and up at one point with no movement in between, so it can only be read as a tap.
  window->sendTouches(ui::TouchPhase::Began, {{++touch, centre}});
  window->sendTouches(ui::TouchPhase::Ended, {{touch, centre}});
  EXPECT_FALSE(bar.active()) << "a heart tap";
  EXPECT_GT(screen->heartView()->subviews().size(), heartsBefore) << "the tap drew a heart";

  bar.setActive(true);
  ASSERT_TRUE(bar.active());
  window->sendTouches(ui::TouchPhase::Began, {{++touch, centre}});
  // Four moves of 30 points each, 10 ms apart: 120 points straight up in 0.04 s, clearly vertical
  // and far more than a tap allows.
  for (int step = 1; step <= 4; ++step) {
    advanceSeconds(0.01);
    window->sendTouches(ui::TouchPhase::Moved, {{touch, {centre.x, centre.y - 30.0 * step}}});
  }
  // Checked while the finger is still down, so the bar has to close when the pan is recognised and
  // not when it ends.
  EXPECT_FALSE(bar.active()) << "a vertical pan";
  window->sendTouches(ui::TouchPhase::Ended, {{touch, {centre.x, centre.y - 120}}});
  // Lets whatever the pan set in motion come to rest before the screen is taken down.
  advanceSeconds(1);
}

// A screenshot taken in the room is reported with the broadcast shown; a refused report is
// ignored.
TEST_F(ViewerRoomTest, AScreenshotOfTheRoomIsReported) {
  // Refused on purpose. The count at the end of the test must still be 1, so the refusal is not
  // followed by another attempt.
  server.route("/api/v4/snapshotBroadcastCallback", FakeReply::json(R"({"meta": {"code": 500}})", 500));
  open(5);
  foundation::NotificationCenter::defaultCenter().post(ui::kApplicationUserDidTakeScreenshotNotification,
                                                       &ui::Application::shared());
  ASSERT_TRUE(waitForRequests("/api/v4/snapshotBroadcastCallback", 1));
  EXPECT_EQ(body(server.requestsTo("/api/v4/snapshotBroadcastCallback")[0])["broadcast_id"], 5);
  // Gives the handling of the refusal a chance to run before the requests are counted.
  drainMainQueue();
  EXPECT_EQ(server.requestsTo("/api/v4/snapshotBroadcastCallback").size(), 1u);
}

TEST_F(ViewerRoomTest, AnEndedBroadcastWithNowhereToGoSaysSoAndLeaves) {
  open(5);
  player->firstFrame();
  // The poll is the only source of this news: readBroadcast in this fixture still answers that the
  // broadcast is live.
  poll(update(5, false, 0));
  ASSERT_TRUE(screen->switchChannelAlert());
  EXPECT_TRUE(screen->switchChannelAlert()->isVisible());
  // Runs past the alert's countdown, after which the screen gives up because there is no other
  // broadcast to show.
  advanceSeconds(5.5);
  drainMainQueue();

  EXPECT_TRUE(screen->broadcastEnded());
  EXPECT_FALSE(screen->switchChannelAlert());
  // The player must be shut down as well as released, which is checked on the fixture's own
  // reference to it.
  EXPECT_TRUE(player->isShutdown()) << "nothing more to play";
  EXPECT_FALSE(screen->mediaPlayerController());
  ASSERT_TRUE(screen->isLoadingShown());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), "直播已结束");
  EXPECT_EQ(overlay().briefView()->detailLabel().text(), "直播已结束") << "no LIVE badge on an ended broadcast";
  EXPECT_TRUE(waitForRequests("/api/v4/leaveBroadcast", 1));
  // Taps are no longer likes.
  ui::EventSynthesizer::tap(*window, {120, 300});
  EXPECT_EQ(screen->tapCount(), 0u);
}

TEST_F(ViewerRoomTest, SystemLineLinksTakeTheRoomsOwnRouter) {
  open(5);
  // Counts the notification that would open the conversation list. With the count at zero and the
  // root controller unchanged, the kwl link has led nowhere.
  int conversationLists = 0;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLShowConversationListNotification, [&](const foundation::Notification&) { ++conversationLists; });
  overlay().commentCellSkipURL("kwl://messages");
  EXPECT_EQ(conversationLists, 0) << "a server's line never leaves the room";
  EXPECT_EQ(window->rootViewController(), screen);

  overlay().commentCellSkipURL("https://example.com/page");
  settle();
  EXPECT_TRUE(screen->presentedViewController()) << "a web link opens the in-app page over the room";
}

TEST_F(ViewerRoomTest, AGiftGoesToTheBroadcastThePanelWasOpenedFor) {
  std::optional<KWLGiftPanelRequest> opened;
  // Takes the place of the real gift panel and keeps the request, so the test decides when the
  // viewer confirms.
  KWLPlayerContainerViewController::setGiftPanelPresenter([&](const KWLGiftPanelRequest& r) { opened = r; });
  open(5);
  overlay().showGiftViewController(nullptr);
  ASSERT_TRUE(opened && opened->sponsorGifts);

  // The room moves on under the open panel; the viewer confirms afterwards.
  screen->setBroadcast(broadcast(6));
  drainMainQueue();
  auto package = std::make_shared<KWLGiftPackage>(
      KWLBaseModel::objectWithKeyValues<KWLGift>(Value{{"id", 3}, {"full_description", "a rose"}, {"n_bars", 1}}));
  package->setGpCount(2);
  // Confirms the two roses through the callback that was made before the switch.
  opened->sponsorGifts({package}, nullptr, std::nullopt);
  ASSERT_TRUE(waitForRequests("/api/v4/bulkSponsorBroadcast", 1));
  EXPECT_EQ(body(server.requestsTo("/api/v4/bulkSponsorBroadcast")[0])["broadcast_id"], 5);
  EXPECT_FALSE(overlay().giftDanmakuController()) << "no local gift line in the neighbour's room";
  // The presenter is static and refers to the local `opened`, so it must be gone before this test
  // returns.
  KWLPlayerContainerViewController::setGiftPanelPresenter(nullptr);
}

TEST_F(ViewerRoomTest, TheBroadcastWideBannerTakesItsOwnTouchesAndNoOthers) {
  foundation::UserDefaults::standard().setBool(KWLPublicCommentInfoPopUserInfoCard, true);
  open(5);
  // No banner crossing: the band lets touches through to the screen's close button.
  const ui::Rect close = screen->closeButton()->frame();
  // Only asks which view would take the touch. A real tap would press the close button and disturb
  // the rest of the test.
  EXPECT_EQ(window->hitTest(screen->view()->convertPointToView({close.midX(), close.midY()}, nullptr)),
            screen->closeButton().get());
  poll(R"({"meta": {"n_next_fetch_ms": 100000}, "data": {"comments": [{"type": "public", "body": "wide",
      "user": {"id": 7, "username": "amy"}, "to_user": {"id": 8, "username": "bo"}}]}})");
  // Moves the clock by nothing, so only work that is due right now runs and the banner stays at
  // the start of its way.
  advance(std::chrono::milliseconds(0));
  drainMainQueue();
  auto& banner = *screen->room()->broadcastBanner();
  ASSERT_TRUE(banner.isShowing());
  EXPECT_EQ(touch(banner.closeBtn()), &banner.closeBtn());
  // Right after the tap the banner has left its resting transform, which shows that the button's
  // own action ran.
  EXPECT_FALSE(banner.transform() == ui::AffineTransform::identity()) << "the close button slides the banner away";
}

TEST_F(ViewerRoomTest, AScreenReleasedWithoutLeavingPollsNoMore) {
  open(5);
  // Waits for the first poll to be answered, so the screen is released while the next poll is only
  // armed.
  ASSERT_TRUE(pumpUntil([&] {
    return !server.requestsTo(kPoll).empty() && screen->room()->activities()->requestsInFlight() == 0;
  }));
  // The tab bar puts another screen in its place (a push banner, an app link).
  std::weak_ptr<KWLPlayerViewController> gone = screen;
  window->setRootViewController(std::make_shared<ui::ViewController>());
  screen->stopPlay();
  // Drops the test's own reference. If a timer, a callback or the window still held the screen,
  // the expired check below would fail.
  screen.reset();
  drainMainQueue();
  ASSERT_TRUE(gone.expired());
  const auto polls = server.requestsTo(kPoll).size();
  // Three polling periods of 100 seconds, so a timer that survived the screen would have fired.
  advanceSeconds(300);
  drainMainQueue();
  // A request sent after any poll would have gone out: once it is answered, that poll has
  // reached the server too.
  bool answered = false;
  // Acts as a marker behind any late poll. Looking at the count straight away could miss a request
  // that was sent but had not yet reached the server.
  KWLNetworkingManager::postRequestWithPath("/api/v4/getUserIP", Value::object(),
                                            [&](const Value&) { answered = true; }, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return answered; }));
  EXPECT_EQ(server.requestsTo(kPoll).size(), polls);
}

TEST_F(ViewerRoomTest, AnEdgeThatDropsTheViewerMidStreamIsAStallAndIsTriedAgain) {
  // A real stream from a 127.0.0.1 edge that sends half of a 3 s clip and closes.
  const std::string clip = makeClip();
  if (clip.empty()) KWL_SKIP_WITHOUT_PEER("ffmpeg with libx264 is needed to make the test stream");

  httplib::Server edge;
  std::atomic<int> connections{0};
  // Sends at most 16 KiB at a time until half of the clip is out. Returning false then makes
  // httplib break off the chunked reply without its normal end.
  edge.Get("/live/s5.flv", [&](const httplib::Request&, httplib::Response& res) {
    ++connections;
    res.set_chunked_content_provider("video/x-flv", [&clip](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= clip.size() / 2) return false;  // the edge drops the viewer
      sink.write(clip.data() + offset, std::min<std::size_t>(16 * 1024, clip.size() / 2 - offset));
      return true;
    });
  });
  // The port is bound before the serving thread starts, so its number is known and can go into
  // readURL before open.
  const int port = edge.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { edge.listen_after_bind(); });
  readURL = "http://127.0.0.1:" + std::to_string(port) + "/live/s5.flv";
  // Overrides the fixture's scripted player, so `player` stays null in this test. The null audio
  // output means no sound device is needed.
  KWLPlayerViewController::setMediaPlayerFactory([](const std::string& url) {
    media::MediaPlayerOptions options;
    options.audioOutput = media::MediaAudioOutputKind::Null;
    return std::shared_ptr<media::MediaPlayer>(std::make_shared<media::FFmpegMediaPlayer>(url, options));
  });

  open(5);
  // The real player works on its own threads in real time, which the test's clock does not
  // control, hence the long limits.
  ASSERT_TRUE(pumpUntil([&] { return screen->isPlaying(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(pumpUntil([&] { return screen->isLoadingShown(); }, std::chrono::seconds(20)))
      << "a dropped stream shows the loading view";
  // At least one and not exactly one, because a real stream may stall more than once by this
  // point.
  EXPECT_GE(screen->jamCount(), 1) << "and counts as a stall";
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), "loading...");
  // The same address is tried again shortly.
  advanceSeconds(2.5);
  EXPECT_TRUE(pumpUntil([&] { return connections.load() >= 2; }, std::chrono::seconds(20)));

  // The order matters: the player is stopped and its engines have ended before the edge stops
  // serving. The thread must be joined before `edge`, `clip` and `connections` go out of scope,
  // since it uses them by reference.
  screen->stopPlay();
  EXPECT_TRUE(pumpUntil([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, std::chrono::seconds(20)));
  edge.stop();
  serving.join();
}

TEST_F(ViewerRoomTest, AStreamBeyondThePlayersBoundsSaysOnTheScreenThatItCannotBePlayed) {
  // A real player on a 127.0.0.1 edge whose stream claims 8208x8208 with 16 reference
  // pictures: the player refuses it, and the viewer reads why nothing plays.
  const std::string clip = makeClip();
  if (clip.empty()) KWL_SKIP_WITHOUT_PEER("ffmpeg with libx264 is needed to make the test stream");
  const Bytes big = rewriteSequenceHeaders(Bytes(clip.begin(), clip.end()), [](SpsSpec& s) {
    // H.264 stores sizes as the number of 16-pixel blocks minus one. 8208 / 16 - 1 = 512, and a
    // reader gets back (512 + 1) * 16 = 8208.
    s.widthMbsMinus1 = s.heightMapUnitsMinus1 = 8208 / 16 - 1;
    s.refs = 16;
  });
  // An empty result would mean the headers could not be rewritten, and the edge would then serve
  // nothing that could be refused for its size.
  ASSERT_FALSE(big.empty());
  const std::string stream(big.begin(), big.end());
  httplib::Server edge;
  std::atomic<int> connections{0};
  edge.Get("/live/s5.flv", [&](const httplib::Request&, httplib::Response& res) {
    ++connections;
    // The complete stream is sent this time, so what stops playback is the size it claims and not
    // a dropped connection.
    res.set_content(stream, "video/x-flv");
  });
  const int port = edge.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { edge.listen_after_bind(); });
  readURL = "http://127.0.0.1:" + std::to_string(port) + "/live/s5.flv";
  KWLPlayerViewController::setMediaPlayerFactory([](const std::string& url) {
    media::MediaPlayerOptions options;
    options.audioOutput = media::MediaAudioOutputKind::Null;
    return std::shared_ptr<media::MediaPlayer>(std::make_shared<media::FFmpegMediaPlayer>(url, options));
  });

  open(5);
  // Looked up through the same localisation as the screen's text, so the comparison holds in
  // whatever language the test runs.
  const std::string refused = KWLLocalizedString("该直播的画面无法播放");
  // No picture came, so the broadcast's cover is up: it says so in place of "loading...",
  // and so does the loading view under it (what shows once a stream is refused mid-way).
  ASSERT_TRUE(pumpUntil([&] { return overlay().coverLabel().text() == refused; }, std::chrono::seconds(20)));
  EXPECT_FALSE(overlay().coverImageView().isHidden());
  EXPECT_TRUE(screen->isLoadingShown());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), refused);
  EXPECT_FALSE(screen->isPlaying());
  // The refusal changed the labels, so they are laid out before the picture is drawn.
  window->layoutIfNeeded();
  ui::Renderer renderer(2);
  renderer.render(*window);
  // Written to the test's own data folder on every run, so drawing and saving are checked even
  // when no screenshot folder is set.
  const std::string png = dataRoot().path() + "/player_refused.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/player_refused.png").ok());
  }
  // Tried again shortly, as any broken stream is; the reason stays on the screen.
  advanceSeconds(2.5);
  // A second connection proves the retry happened. Only then do the checks below show that the
  // reason survived it and was not replaced by "loading...".
  EXPECT_TRUE(pumpUntil([&] { return connections.load() >= 2; }, std::chrono::seconds(20)));
  drainMainQueue();
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), refused);
  EXPECT_EQ(overlay().coverLabel().text(), refused);

  screen->stopPlay();
  EXPECT_TRUE(pumpUntil([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, std::chrono::seconds(20)));
  edge.stop();
  serving.join();
}

TEST_F(ViewerRoomTest, AStreamRefusedAfterItsFirstPictureSaysSoUntilAPictureComesAgain) {
  open(5);
  player->firstFrame();
  const std::string refused = KWLLocalizedString("该直播的画面无法播放");
  // The text given with the error is what marks it as a refusal. The same reason without a text,
  // used at the end of this test, shows the ordinary loading message.
  player->finish(media::MediaFinishReason::PlaybackError, "H.264 coded size 8208x8208 is over 1920x1088");
  drainMainQueue();
  ASSERT_TRUE(screen->isLoadingShown());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), refused);
  // Tried again: a stream that plays now takes the text away.
  const auto refusedPlayer = player;
  // Long enough for the delayed retry, which creates a new player through the factory.
  advanceSeconds(2.5);
  drainMainQueue();
  // Without a new player, firstFrame below would be reported by the one that had already failed.
  ASSERT_NE(player, refusedPlayer);
  player->firstFrame();
  EXPECT_FALSE(screen->isLoadingShown());
  // Any other error says "loading..." as before.
  player->finish(media::MediaFinishReason::PlaybackError);
  drainMainQueue();
  ASSERT_TRUE(screen->isLoadingShown());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), "loading...");
}

TEST_F(ViewerRoomTest, EveryFifthDropMovesToTheNextAddress) {
  open(5);
  player->firstFrame();
  // Keeps the first player alive and reachable, since `player` is replaced at every retry and its
  // address is needed for the comparison.
  const auto first = player;
  for (int drop = 1; drop <= 4; ++drop) {
    SCOPED_TRACE(drop);
    const auto current = player;
    // finish reports to the screen directly, so the stall count and the loading view can be
    // checked without moving the clock.
    current->finish(media::MediaFinishReason::PlaybackEnded);
    EXPECT_EQ(screen->jamCount(), drop);
    EXPECT_TRUE(screen->isLoadingShown());
    advanceSeconds(2.5);  // tried again on the same address
    drainMainQueue();
    ASSERT_NE(player, current);
    EXPECT_EQ(player->contentURL(), first->contentURL());
  }
  const auto leavesBefore = server.requestsTo("/api/v4/leaveBroadcast").size();
  // The player made by the fourth retry. It is the one that suffers the fifth drop.
  const auto fourth = player;
  fourth->finish(media::MediaFinishReason::PlaybackEnded);
  // The clock is not moved here, unlike in the loop. A new player at this point cannot come from
  // the 2.5 second retry.
  drainMainQueue();
  EXPECT_EQ(screen->jamCount(), 5);
  EXPECT_NE(player, fourth) << "the fifth drop switches at once";
  EXPECT_TRUE(fourth->isShutdown());
  // The switch leaves the broadcast on the server as well, counted against the leaves sent before
  // the fifth drop.
  EXPECT_TRUE(waitForRequests("/api/v4/leaveBroadcast", leavesBefore + 1));
  // A player the viewer closes does not count.
  player->finish(media::MediaFinishReason::UserExited);
  EXPECT_EQ(screen->jamCount(), 5);
}

TEST_F(ViewerRoomTest, AStreamThatGoesAwayWithItsBroadcastEndsInTheEndedState) {
  open(5);
  player->firstFrame();
  // The broadcaster stops: the edge drops the viewer before any poll says so, and the
  // server refuses to take the viewer back.
  server.route("/api/v4/joinBroadcast",
               FakeReply::json(R"({"meta": {"error_message": "直播已结束", "error_code": "broadcast_ended"}, "data": {}})", 400));
  // Seen from the screen this is an ordinary drop, so it first tries to reconnect. That attempt is
  // what brings back the refused join.
  player->finish(media::MediaFinishReason::PlaybackEnded);
  advanceSeconds(2.5);
  // The first join came from open, so the second is the attempt to come back.
  ASSERT_TRUE(waitForRequests("/api/v4/joinBroadcast", 2));
  ASSERT_TRUE(pumpUntil([&] { return screen->switchChannelAlert() != nullptr; }));
  EXPECT_EQ(window->rootViewController(), screen) << "the screen stays and counts down";
  // With nowhere else to go, the end of the countdown leads to the same ended state as when a poll
  // reports the end.
  advanceSeconds(5.5);
  drainMainQueue();
  EXPECT_TRUE(screen->broadcastEnded());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), "直播已结束");
}

}  // namespace
}  // namespace kwltest
