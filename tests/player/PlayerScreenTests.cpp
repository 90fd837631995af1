// The viewer's screen with a scripted media player against the fake API server: opening,
// the view's layers, stalls and the CDN switch, one player at a time, the leave with its
// statistics, batched likes, broadcast updates (offline, ended) and swiping.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Json.h"

#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/base/KWLBaseModel.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkUtil.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "player/KWLMediaPlayerView.h"
#include "player/KWLPlayerLoadingView.h"
#include "player/KWLPlayerStatistics.h"
#include "player/KWLPlayerViewController.h"
#include "player/KWLReachability.h"
#include "room/KWLThumbUpEmitterView.h"
#include "tests/player/ScriptedMediaPlayer.h"
#include "tests/shell/ShellTestSupport.h"

using foundation::Value;

namespace kwltest {

namespace {

// The user's id is the broadcast's id plus 100, so broadcast 7 belongs to user 107, which the
// offline test finds again in its re-read requests. The result is text, so it can be spliced into
// a reply or parsed into a model.
std::string broadcastJson(std::int64_t id, const std::string& url, bool live = true, bool offline = false) {
  return Value{{"id", id}, {"title", "b" + std::to_string(id)}, {"flv_play_url", url}, {"is_live", live},
               {"is_offline", offline}, {"user", {{"id", 100 + id}}}}
      .dump();
}

// Goes through the same JSON text as the fake server's replies, so a model made here and one read
// from the server carry the same fields. Each call parses a new object, which lets a test tell by
// the pointer that the screen has taken over the read's answer.
std::shared_ptr<KWLBroadcast> broadcast(std::int64_t id, const std::string& url, bool live = true, bool offline = false) {
  return KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value::parse(broadcastJson(id, url, live, offline)));
}

// The file name doubles as the stream id in the statistics: flv(7) ends in /live/s7.flv and is
// reported as "s7".
std::string flv(std::int64_t id) { return "http://127.0.0.1:1935/live/s" + std::to_string(id) + ".flv"; }

// A body that is not JSON becomes a default Value here instead of an empty optional.
Value body(const FakeRequest& r) { return foundation::parseJson(r.body).value_or(Value()); }

}  // namespace

// Holds one screen and every player the factory has made for it. Tests read the number of starts
// from players.size() and the number still alive from running(), so a restart shows as one more
// entry with the earlier one shut down.
class PlayerScreenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    storeSession();
    KWLUtility::loadLocalUser();
    // Echoes the id that was asked for, so after a swipe from 7 to 8 the answer describes 8. The
    // screen adopts the answer as its broadcast and restarts on a new play URL, so the URL given
    // here has to match the one the test opened with unless a restart is wanted.
    server.route("/api/v4/readBroadcast", [this](const FakeRequest& r) {
      const auto id = body(r).value("broadcast_id", std::int64_t(0));
      std::lock_guard lock(mutex);
      const auto url = playURLs.count(id) ? playURLs[id] : flv(id);
      return FakeReply::json(R"({"meta": {}, "data": {"broadcast": )" + broadcastJson(id, url) +
                             R"(, "top_sponsors": [], "week_top_sponsors": []}})");
    });
    server.route("/api/v4/joinBroadcast", FakeReply::json(R"({"meta": {}, "data": {}})"));
    server.route("/api/v4/leaveBroadcast", FakeReply::json(R"({"meta": {}, "data": {}})"));
    server.route("/api/v4/likeBroadcast", FakeReply::json(R"({"meta": {}, "data": {}})"));
    server.route("/api/v4/getUserIP", FakeReply::json(R"({"meta": {}, "data": {"ip": "203.0.113.5"}})"));
    // The order matters to the swiping tests: 7, 8 and 9 stand at the indexes 0, 1 and 2, and 9's
    // next neighbour is 7.
    server.route("/api/v4/getPopularBroadcasts",
                 FakeReply::json(R"({"meta": {}, "data": {"broadcasts": [)" + broadcastJson(7, flv(7)) + "," +
                                 broadcastJson(8, flv(8)) + "," + broadcastJson(9, flv(9)) + "]}}"));
    // Keeps a share in each player, so a test can still question it after the screen has let it
    // go. The factory is set on the class and captures this fixture, hence the reset in TearDown.
    KWLPlayerViewController::setMediaPlayerFactory([this](const std::string& url) {
      auto p = std::make_shared<ScriptedMediaPlayer>(url);
      players.push_back(p);
      return std::shared_ptr<media::MediaPlayer>(p);
    });
  }
  // The screen stops and goes first, while the factory, the player list and the server it may
  // still use are in place. The factory and the CDN manager are class-wide and would otherwise
  // reach into the next test.
  void TearDown() override {
    if (screen) screen->stopPlay();
    screen.reset();
    KWLPlayerViewController::setMediaPlayerFactory(nullptr);
    KWLPlayerViewController::setCDNManager(nullptr);
    players.clear();
    ShellTest::TearDown();
  }

  // For a play URL off the CDN's host the player exists on return, and the tests index players[0]
  // straight away. For a URL on the CDN's host it comes only after the address look-up has
  // answered, so such a test has to pump for it.
  std::shared_ptr<KWLPlayerViewController> open(std::shared_ptr<KWLBroadcast> b, unsigned long loopType = 0) {
    screen = std::make_shared<KWLPlayerViewController>(std::move(b), loopType);
    window->setRootViewController(screen);
    screen->loadViewIfNeeded();
    drainMainQueue();
    return screen;
  }
  // A size of 1 is the rule of one player at a time: after a restart players holds two entries,
  // but the first is shut down and drops out here.
  std::vector<std::shared_ptr<ScriptedMediaPlayer>> running() const {
    std::vector<std::shared_ptr<ScriptedMediaPlayer>> r;
    for (const auto& p : players) {
      if (!p->isShutdown()) r.push_back(p);
    }
    return r;
  }
  // The cast is unchecked and holds because the fixture's factory makes nothing but scripted
  // players. The screen must have a player when this is called. After a restart it gives the new
  // player, while players[0] stays the first one.
  ScriptedMediaPlayer& current() { return static_cast<ScriptedMediaPlayer&>(*screen->mediaPlayerController()); }
  // Indexing the result needs the request to have arrived, so tests call waitForRequests for the
  // path first.
  std::vector<Value> bodiesTo(const std::string& path) const {
    std::vector<Value> out;
    for (const auto& r : server.requestsTo(path)) out.push_back(body(r));
    return out;
  }

  // Call it before the screen gets the new URL, so that a read made in answer to the change agrees
  // with it instead of bringing the old URL back. The lock pairs with the one in the readBroadcast
  // route.
  void setPlayURL(std::int64_t id, const std::string& url) {
    std::lock_guard lock(mutex);
    playURLs[id] = url;
  }

  std::shared_ptr<KWLPlayerViewController> screen;
  // In the order of creation, including the players already shut down.
  std::vector<std::shared_ptr<ScriptedMediaPlayer>> players;
  std::mutex mutex;
  std::map<std::int64_t, std::string> playURLs;  // what the server reads out, by broadcast
};

// The clock moves only by advanceSeconds, which makes the statistics exact: 1.5 s until the first
// picture, a stall of 2 s, then 4 s of playing, 7.5 s in all.
TEST_F(PlayerScreenTest, OpensPlaysInItsLayersAndLeavesWithTheStatistics) {
  open(broadcast(7, flv(7)), 0);
  EXPECT_EQ(screen->loopType(), 3u) << "loop type 0 is kept as 3";
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0]->contentURL(), flv(7));
  EXPECT_EQ(players[0]->prepareCalls, 1);
  EXPECT_FALSE(players[0]->pauseInBackground());
  EXPECT_TRUE(players[0]->shouldAutoplay());
  EXPECT_EQ(players[0]->scalingMode(), media::MediaScalingMode::AspectFit);
  ASSERT_TRUE(waitForRequests("/api/v4/joinBroadcast", 1));
  EXPECT_EQ(bodiesTo("/api/v4/joinBroadcast")[0]["broadcast_id"], 7);
  ASSERT_TRUE(waitForRequests("/api/v4/readBroadcast", 1));

  // Layers, bottom to top.
  const auto& subviews = screen->view()->subviews();
  // A larger index lies nearer the viewer. A view that is not among the subviews gets the index
  // subviews.size(), so it fails the comparison with the layer that should lie above it.
  auto at = [&](const ui::View* v) { return std::find_if(subviews.begin(), subviews.end(), [&](auto& s) { return s.get() == v; }) - subviews.begin(); };
  players[0]->prepared();
  advanceSeconds(1.5);
  players[0]->firstFrame();
  players[0]->stall();
  ASSERT_TRUE(screen->isLoadingShown());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), "loading...");
  std::vector<const ui::View*> order = {screen->previewImageView().get(), screen->playerView().get(),
                                        screen->heartView().get(),        screen->loadingView().get(),
                                        screen->overlayContainerView().get(), screen->closeButton().get(),
                                        screen->danmuBroadcastView().get(), screen->waterMarkView().get()};
  screen->view()->layoutIfNeeded();
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(at(order[i - 1]), at(order[i])) << "layer " << i;
  EXPECT_EQ(screen->playerView()->framesDrawn(), 1) << "the first picture is in the view";
  EXPECT_EQ(screen->jamCount(), 1);
  advanceSeconds(2);
  players[0]->resume();
  EXPECT_FALSE(screen->isLoadingShown());
  EXPECT_TRUE(screen->isPlaying());

  // Leaving: the tab bar's dismissal ends, then the player stops and the leave goes out.
  players[0]->bytes = 4096;
  // With the 1.5 s of loading and the 2 s of the stall this brings the time since opening to 7.5
  // s, the divisor of the network speed below.
  advanceSeconds(4);
  screen->stopPlay();
  EXPECT_TRUE(players[0]->isShutdown());
  EXPECT_FALSE(screen->playerView());
  ASSERT_TRUE(waitForRequests("/api/v4/leaveBroadcast", 1));
  const Value leave = bodiesTo("/api/v4/leaveBroadcast")[0];
  EXPECT_EQ(leave["broadcast_id"], 7);
  EXPECT_EQ(leave["user_id"], 42);
  EXPECT_EQ(leave["play_url"], flv(7));
  EXPECT_EQ(leave["stream_id"], "s7");
  EXPECT_EQ(leave["link_state"], 1);
  EXPECT_EQ(leave["play_state"], 1);
  EXPECT_EQ(leave["buffering_count"], 1);
  // The 1.5 s advanced before firstFrame().
  EXPECT_NEAR(leave["loading_time"].get<double>(), 1.5, 1e-6);
  // The wait from creation to the first play-through, and the stall.
  EXPECT_NEAR(leave["buffering_time"].get<double>(), 3.5, 1e-6);
  // Runs from the first picture to the stop and includes the stall: 2 s + 4 s = 6 s.
  EXPECT_NEAR(leave["playing_time"].get<double>(), 6, 1e-6);
  // Bits over the whole 7.5 s, in units of 1024: 4096 bytes are 32768 bits, and 32768 / 7.5 / 1024
  // is about 4.27.
  EXPECT_NEAR(leave["network_speed"].get<double>(), 4096.0 * 8 / 7.5 / 1024, 1e-6);
  EXPECT_TRUE(leave.contains("model_name"));
  EXPECT_TRUE(leave.contains("timestamp"));
  // The second stop comes after the player and its view are gone. The queue is drained before
  // counting, so a leave posted late would be seen as well.
  screen->stopPlay();
  drainMainQueue();
  EXPECT_EQ(server.requestsTo("/api/v4/leaveBroadcast").size(), 1u) << "stopping twice leaves once";
}

// The rows start only after the read's answer has replaced the opened broadcast. Otherwise that
// answer could come in during a row and be mistaken for the effect of its update.
TEST_F(PlayerScreenTest, OnlyANewPlayURLRestartsAndEveryRestartLeavesOnceAndJoinsAgain) {
  auto opened = broadcast(7, flv(7));
  open(opened);
  ASSERT_TRUE(waitForRequests("/api/v4/joinBroadcast", 1));
  // The read's answer becomes the screen's broadcast (the same play URL: no restart).
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcast() != opened; }));
  players[0]->prepared();
  players[0]->firstFrame();

  struct Row {
    const char* name;
    std::shared_ptr<KWLBroadcast> update;
    // Running totals since the screen opened, not counts for the row, so the rows depend on their
    // order: the last one expects the second player, the first leave and the second join.
    std::size_t players, leaves, joins;
  };
  auto renamed = broadcast(7, flv(7));
  const std::vector<Row> rows = {
      {"a new title keeps the player", renamed, 1, 0, 1},
      {"no broadcast in the reply changes nothing", nullptr, 1, 0, 1},
      {"a new play URL leaves and joins again", broadcast(7, "http://127.0.0.1:1935/live/s7b.flv"), 2, 1, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The server reads out the new URL before the screen hears of it. The row without a broadcast
    // has no URL to set.
    if (row.update) setPlayURL(7, *row.update->flvPlayURL());
    screen->broadcastActivitiesUpdateBroadcast(row.update);
    // The leave and the join are two requests that may reach the server in either order.
    EXPECT_TRUE(waitForRequests("/api/v4/joinBroadcast", row.joins));
    EXPECT_TRUE(waitForRequests("/api/v4/leaveBroadcast", row.leaves));
    drainMainQueue();
    EXPECT_EQ(players.size(), row.players);
    EXPECT_EQ(running().size(), 1u);
    // Compared exactly after the drain, so a request too many fails the row just as a missing one
    // does.
    EXPECT_EQ(server.requestsTo("/api/v4/leaveBroadcast").size(), row.leaves);
    EXPECT_EQ(server.requestsTo("/api/v4/joinBroadcast").size(), row.joins);
    EXPECT_TRUE(screen->broadcast());
  }
  EXPECT_EQ(screen->flvPlayURLOrigin(), "http://127.0.0.1:1935/live/s7b.flv");
  // The leave speaks for the player that was stopped, so it names the old stream s7 although the
  // screen is already on s7b.
  EXPECT_EQ(bodiesTo("/api/v4/leaveBroadcast")[0]["stream_id"], "s7");
}

// Two counts run side by side here: the screen's jamCount goes on across restarts, while the
// buffering count belongs to one player's statistics and begins anew with the next player.
TEST_F(PlayerScreenTest, EveryFifthStallRestartsThePlayerWithItsStatistics) {
  open(broadcast(7, flv(7)));
  players[0]->prepared();
  players[0]->firstFrame();
  for (int stall = 1; stall <= 4; ++stall) {
    current().stall();
    current().resume();
  }
  EXPECT_EQ(screen->jamCount(), 4);
  EXPECT_EQ(players.size(), 1u) << "four stalls only count";
  // A stall while the loading view shows still counts, without changing its text.
  current().stall();
  // Nothing is pumped between the stall and this check: off the CDN's host the old player is
  // replaced within the stall's own call.
  ASSERT_EQ(players.size(), 2u);
  EXPECT_TRUE(players[0]->isShutdown());
  EXPECT_EQ(running().size(), 1u);
  // Not on the CDN's host: the same URL again.
  EXPECT_EQ(players[1]->contentURL(), flv(7));
  EXPECT_EQ(screen->jamCount(), 5);
  ASSERT_TRUE(waitForRequests("/api/v4/leaveBroadcast", 1));
  // The fifth stall restarts before it is counted, so the new player's record holds it.
  EXPECT_EQ(bodiesTo("/api/v4/leaveBroadcast")[0]["buffering_count"], 4);
  // 4 stalls in the first record and 1 in the second add up to the screen's jamCount of 5.
  EXPECT_EQ(screen->playerStatistics()->bufferingCount(), 1);
  // The viewer watches on: the leave is followed by a join.
  ASSERT_TRUE(waitForRequests("/api/v4/joinBroadcast", 2));
  EXPECT_EQ(bodiesTo("/api/v4/joinBroadcast")[1]["broadcast_id"], 7);
}

TEST_F(PlayerScreenTest, TwoAddressChoicesThatBothAnswerMakeOnePlayer) {
  // The CDN's HTTP-DNS service answers every look-up with an edge address, later than the
  // second choice is made.
  FakeApiServer dns;
  // The delay of 50 ms keeps the first look-up open while the test makes the second choice, so
  // that two answers are on their way at once.
  dns.route("/dns", [](const FakeRequest&) {
    FakeReply r = FakeReply::text("127.0.0.2\n");
    r.delay = std::chrono::milliseconds(50);
    return r;
  });
  // Names an interface the machine is not expected to have, so the result does not hang on the
  // IPv6 set-up of the host that runs the test.
  KWLNetworkUtil::setIPv6InterfaceNames({"kwl-absent0"});
  KWLChinaNetCenterManager cdn({dns.url("/dns"), "push.chinanetcenter.test", "pull.chinanetcenter.test"});
  KWLPlayerViewController::setCDNManager(&cdn);
  const std::string origin = "http://pull.chinanetcenter.test/live/s7.flv";
  // The read must give the same URL as the opened broadcast. A different one would restart the
  // player and spoil the count of one.
  setPlayURL(7, origin);
  open(broadcast(7, origin));
  // open() has already made the first address choice. This is the second, made before the first
  // has its answer.
  screen->initPlayer();
  ASSERT_TRUE(dns.waitForRequests(2));
  ASSERT_TRUE(pumpUntil([&] { return !players.empty(); }));
  // Both answers are in well within a second; the earlier choice's makes no player.
  EXPECT_FALSE(pumpUntil([&] { return players.size() > 1; }, std::chrono::seconds(1)));
  EXPECT_EQ(players.size(), 1u);
  EXPECT_EQ(running().size(), 1u);
  // The look-up's answer takes the place of the host, without its line break, and the host that
  // was replaced travels on as wsHost.
  EXPECT_EQ(players[0]->contentURL(), "http://127.0.0.2/live/s7.flv?wsiphost=ipdbm&wsHost=pull.chinanetcenter.test");
  // The class was given the address of a local object, so it is cleared before cdn goes out of
  // scope. TearDown would come too late for that, as it runs after the test's locals are gone.
  KWLPlayerViewController::setCDNManager(nullptr);
  KWLNetworkUtil::setIPv6InterfaceNames({});
  screen->stopPlay();
}

// Taps are gathered and sent as one request with their number. A swipe sends what is pending at
// once, under the id of the broadcast the taps were made on.
TEST_F(PlayerScreenTest, LikesAreBatchedOnTheServersIntervalAndBelongToTheirBroadcast) {
  KWLPreferences::sharedInstance().setKWLBatchLikeTimeIntervalKey(3.0);
  open(broadcast(7, flv(7)));
  screen->setCurrentColorNo(0);
  screen->addHeart();
  EXPECT_EQ(screen->tapCount(), 0u) << "taps before the first picture do not count";
  players[0]->prepared();
  players[0]->firstFrame();
  for (int i = 0; i < 10; ++i) screen->addHeart();
  // addHeart has run eleven times by now. The tap before the first picture neither counted nor
  // sent up a heart.
  EXPECT_EQ(screen->heartsEmitted(), 10);
  advanceSeconds(2);
  drainMainQueue();
  EXPECT_TRUE(server.requestsTo("/api/v4/likeBroadcast").empty()) << "the interval is 3 s";
  // Completes the 3 s of the interval: the ten taps go out as a single request with n_likes 10.
  advanceSeconds(1);
  ASSERT_TRUE(waitForRequests("/api/v4/likeBroadcast", 1));
  Value like = bodiesTo("/api/v4/likeBroadcast")[0];
  EXPECT_EQ(like["n_likes"], 10);
  EXPECT_EQ(like["color_no"], 1) << "colour 0 is sent as 1";
  EXPECT_EQ(like["broadcast_id"], 7);

  // Taps pending when the viewer swipes on go to the broadcast they were made on.
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastLoopArray().has_value(); }));
  current().firstFrame();
  screen->addHeart();
  screen->addHeart();
  screen->changeBroadcast(true);
  // The clock has not moved since the two taps, so it is the swipe that sends them and not the
  // interval.
  ASSERT_TRUE(waitForRequests("/api/v4/likeBroadcast", 2));
  like = bodiesTo("/api/v4/likeBroadcast")[1];
  EXPECT_EQ(like["broadcast_id"], 7);
  EXPECT_EQ(like["n_likes"], 2);
  // The swipe went from index 0 of the list to index 1, from broadcast 7 to 8.
  EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(8));
  // Nothing plays on the new broadcast until its first picture: taps there are not likes.
  EXPECT_FALSE(screen->isPlaying());
  screen->addHeart();
  EXPECT_EQ(screen->tapCount(), 0u);
  current().firstFrame();
  screen->addHeart();
  EXPECT_EQ(screen->tapCount(), 1u);
}

// The list comes from the server after the screen has opened, so the test waits for it before it
// swipes. Each swipe has to leave exactly one running player, on the neighbour's URL.
TEST_F(PlayerScreenTest, SwipingWrapsRoundTheListAndRestartsOnTheNeighbour) {
  open(broadcast(9, flv(9)));
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastLoopArray().has_value(); }));
  EXPECT_EQ(screen->currentBroadcastIndex(), 2) << "the list's position of the broadcast shown";
  struct Row {
    bool next;
    std::int64_t index, id;
  };
  // Starting at index 2, the next one is (2 + 1) % 3 = 0, broadcast 7. One back from 0 wraps to 2,
  // broadcast 9, and one more back is 1, broadcast 8.
  for (const Row& row : {Row{true, 0, 7}, Row{false, 2, 9}, Row{false, 1, 8}}) {
    screen->changeBroadcast(row.next);
    EXPECT_EQ(screen->currentBroadcastIndex(), row.index);
    EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(row.id));
    EXPECT_EQ(screen->mediaPlayerController()->contentURL(), flv(row.id));
    EXPECT_EQ(running().size(), 1u);
  }
  // The last two swipes went back, and the screen remembers the direction of the latest one.
  EXPECT_FALSE(screen->lastProceedNext());
  // A list without the broadcast keeps the index; an empty list stops swiping.
  screen->setupLoopArrayWithObj(KWLPlayerViewController::BroadcastList{broadcast(20, flv(20)), broadcast(21, flv(21))});
  // Broadcast 8 is in neither entry of the new list, so the index stays at the 1 it had after the
  // last swipe.
  EXPECT_EQ(screen->currentBroadcastIndex(), 1);
  screen->setupLoopArrayWithObj(KWLPlayerViewController::BroadcastList{});
  screen->changeBroadcast(true);
  EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(8));
}

// The countdown starts at 5 and goes down by one a second. The alert still stands after 4 s
// showing 1, and the fifth second closes it and moves the viewer from broadcast 7 to 8.
TEST_F(PlayerScreenTest, AnEndedBroadcastCountsDownAndSwitchesToTheNeighbour) {
  open(broadcast(7, flv(7)));
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastLoopArray().has_value(); }));
  std::vector<Value> stopped;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLRecentStoppedBroadcastIDsNotification, [&](const foundation::Notification& n) { stopped.push_back(n.userInfo()); });
  screen->broadcastActivitiesUpdateBroadcast(broadcast(7, flv(7), false));
  ASSERT_TRUE(screen->switchChannelAlert());
  // Fills the 5 into the localized pattern by hand: the placeholder is two characters long, hence
  // the 2 in replace.
  EXPECT_EQ(screen->switchChannelAlert()->message(), KWLLocalizedString("换台（%@）").replace(KWLLocalizedString("换台（%@）").find("%@"), 2, "5"));
  advanceSeconds(4);
  EXPECT_NE(screen->switchChannelAlert()->message().find('1'), std::string::npos);
  EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(7));
  advanceSeconds(1);
  EXPECT_FALSE(screen->switchChannelAlert());
  EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(8)) << "on to the next, the way of the last switch";
  // The notification is posted five times in the course of the countdown, so an observer has to
  // cope with the same id more than once.
  ASSERT_EQ(stopped.size(), 5u);
  EXPECT_EQ(stopped[0], (Value{{"ids", Value::array({7})}}));
}

TEST_F(PlayerScreenTest, AnOfflineBroadcasterIsWaitedForTenSecondsThenEnded) {
  // Each re-read finds the broadcast still live but its broadcaster offline, so nothing ends the
  // wait early.
  server.route("/api/v4/readBroadcastByUser", FakeReply::json(R"({"meta": {}, "data": {"broadcast": )" +
                                                             broadcastJson(7, flv(7), true, true) + "}}"));
  open(broadcast(7, flv(7)));
  players[0]->prepared();
  players[0]->firstFrame();
  screen->broadcastActivitiesUpdateBroadcast(broadcast(7, flv(7), true, true));
  ASSERT_TRUE(screen->isLoadingShown());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), KWLLocalizedString("直播人已掉线，请等待恢复"));
  EXPECT_EQ(screen->jamCount(), 1) << "the waiting text counts as a stall";
  // The first re-read goes out at once, before the clock is moved.
  ASSERT_TRUE(waitForRequests("/api/v4/readBroadcastByUser", 1));
  EXPECT_EQ(bodiesTo("/api/v4/readBroadcastByUser")[0]["user_id"], 107);
  // A second report while waiting starts nothing new.
  screen->broadcastActivitiesUpdateBroadcast(broadcast(7, flv(7), true, true));
  // One more re-read every 2 s: at 2, 4, 6 and 8 s the server has seen 2, 3, 4 and 5 of them.
  // Waiting for each request in turn keeps the clock from running ahead of the exchange.
  for (int i = 0; i < 4; ++i) {
    advanceSeconds(2);
    ASSERT_TRUE(waitForRequests("/api/v4/readBroadcastByUser", std::size_t(i) + 2));
  }
  EXPECT_FALSE(screen->switchChannelAlert());
  // Reaches 10 s. At 8 s there was no alert yet.
  advanceSeconds(2);
  ASSERT_TRUE(screen->switchChannelAlert()) << "the wait ends in the ended countdown";
  EXPECT_EQ(screen->switchChannelAlert()->title(), KWLLocalizedString("直播已结束"));
}

// The broadcaster is back within the wait (the push server restarted, say): a re-read or a
// poll update that finds the broadcast live and online ends the wait, and no ended countdown
// takes the viewer away from a broadcast that goes on.
TEST_F(PlayerScreenTest, ABroadcasterBackWithinTheOfflineWaitIsWatchedOn) {
  // Atomic because the route's handler reads it while the test's thread sets it.
  std::atomic<bool> online{false};
  server.route("/api/v4/readBroadcastByUser", [&](const FakeRequest&) {
    // The online answer also carries a count, so that the test sees when it was taken.
    std::string b = broadcastJson(7, flv(7), true, !online.load());
    // Index 1 is just behind the opening brace, so the object then starts with n_watching and
    // stays valid JSON.
    if (online.load()) b.insert(1, R"("n_watching": 42, )");
    return FakeReply::json(R"({"meta": {}, "data": {"broadcast": )" + b + "}}");
  });
  for (const bool byPoll : {false, true}) {
    SCOPED_TRACE(byPoll ? "the poll finds it online" : "a re-read finds it online");
    online = false;
    // The server's log goes on through both rounds, so the second round counts from what the first
    // one left.
    const std::size_t readsBefore = server.requestsTo("/api/v4/readBroadcastByUser").size();
    open(broadcast(7, flv(7)));
    current().prepared();
    current().firstFrame();
    screen->broadcastActivitiesUpdateBroadcast(broadcast(7, flv(7), true, true));
    ASSERT_TRUE(screen->isLoadingShown());
    ASSERT_TRUE(waitForRequests("/api/v4/readBroadcastByUser", readsBefore + 1));
    advanceSeconds(2);
    ASSERT_TRUE(waitForRequests("/api/v4/readBroadcastByUser", readsBefore + 2));
    if (byPoll) {
      screen->broadcastActivitiesUpdateBroadcast(broadcast(7, flv(7), true, false));
    } else {
      online = true;
      advanceSeconds(2);
      // Seeing the request arrive would not be enough. Only the count of 42 in the screen's
      // broadcast shows that the online answer has been taken in.
      ASSERT_TRUE(pumpUntil([&] { return screen->broadcast()->watching() == std::optional<std::int64_t>(42); }));
    }
    // 16 s more, on top of the 2 or 4 s already waited, goes well past the limit of 10 s at which
    // a wait still running would raise the countdown.
    for (int i = 0; i < 8; ++i) advanceSeconds(2);
    EXPECT_FALSE(screen->switchChannelAlert()) << "no ended countdown for a broadcast that goes on";
    EXPECT_FALSE(screen->isLoadingShown());
    EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(7));
    EXPECT_EQ(running().size(), 1u);
    // The next round opens a new screen, so this one is stopped and its players are forgotten
    // first. Otherwise running() and current() would not speak for one round alone.
    screen->stopPlay();
    screen.reset();
    players.clear();
  }
}

TEST_F(PlayerScreenTest, TheDeviceMayOnlySleepWhenTheViewerIsNotWatching) {
  // The appearance callbacks are called by hand. The idle timer is a setting of the shared
  // application, so it has to be given back when the screen goes.
  open(broadcast(7, flv(7)));
  screen->viewDidAppear(false);
  EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
  screen->viewDidDisappear(false);
  EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
}

TEST(PlayerStatisticsTest, StreamIDComesFromTheTextAfterTheMarker) {
  struct Row {
    const char* path;
    std::optional<std::string> id;
  };
  // The marker may stand deeper in the path and may be /live/ or /Broadcast/, and a doubled .flv
  // ending goes entirely. A path without a marker, such as /vod/abc.flv, has no id at all.
  for (const Row& row : {Row{"/live/abc.flv", "abc"}, Row{"/app/live/abc.flv", "abc"}, Row{"/Broadcast/x.flv.flv", "x"},
                         Row{"/vod/abc.flv", std::nullopt}, Row{"/live/", ""}}) {
    EXPECT_EQ(KWLPlayerStatistics::streamIDFromPath(row.path), row.id) << row.path;
  }
}

TEST_F(PlayerScreenTest, AStatisticsRecordWithoutAPictureOrBroadcastStillLeavesSensibly) {
  auto statistics = std::make_shared<KWLPlayerStatistics>("http://10.0.0.9/live/s123.flv?wsHost=x");
  {
    // The record has to keep the id itself: b is the only owner in this scope, and the body below
    // still names broadcast 7.
    auto b = broadcast(7, flv(7));
    statistics->setBroadcast(b);
  }  // the broadcast is gone before the send
  // Time passes without a picture. The loading and playing times and the speed must then be 0
  // instead of counting these 3 s.
  advanceSeconds(3);
  const Value leave = statistics->playerStatisticsBody();
  EXPECT_EQ(leave["broadcast_id"], 7);
  EXPECT_EQ(leave["play_state"], 0);
  EXPECT_EQ(leave["loading_time"], 0.0);
  EXPECT_EQ(leave["playing_time"], 0.0);
  EXPECT_EQ(leave["network_speed"], 0.0);
  // Taken from the record's own URL, without the query, and not from the broadcast, whose stream
  // would be s7.
  EXPECT_EQ(leave["stream_id"], "s123");
  statistics->playing();
  EXPECT_EQ(statistics->remoteIP(), std::optional<std::string>("10.0.0.9")) << "an address host needs no look-up";
}

namespace {
// A monitor whose status changes when the test says, reported from a thread of its own as
// the platform's handlers are.
class ScriptedReachability : public KWLReachability {
 public:
  using KWLReachability::KWLReachability;
  void startWatching() override { started = true; }
  void stopWatching() override { stopped = true; }
  // The join makes sure that report() has returned, but the statistics may take the status over
  // later on the main queue, so callers pump until it shows.
  void change(NetworkStatus status) {
    std::thread([this, status] { report(status); }).join();
  }
  bool started = false;
  bool stopped = false;
};
}  // namespace

TEST_F(PlayerScreenTest, TheNetworkTypeFollowsTheReachabilityOfTheServiceWhilePlaying) {
  std::vector<std::shared_ptr<ScriptedReachability>> monitors;
  std::vector<std::string> hosts;
  // Keeps every monitor alive in the list, so its flags can be read after the statistics have
  // dropped it. The lambda refers to this test's locals, which is why the factory is reset at the
  // end.
  KWLReachability::setFactory([&](const std::string& host) {
    hosts.push_back(host);
    monitors.push_back(std::make_shared<ScriptedReachability>(host));
    return monitors.back();
  });
  auto statistics = KWLPlayerStatistics::statisticsWithUrl(flv(7));
  EXPECT_FALSE(statistics->playerStatisticsBody().contains("network")) << "nothing is known before the first picture";
  EXPECT_TRUE(monitors.empty());
  statistics->playing();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_TRUE(monitors[0]->started);
  // The host watched is that of the API's base URL, not the stream's host.
  EXPECT_EQ(hosts[0], KWLChinaNetCenterManager::hostOfURL(KWLNetworkingManager::baseURLString()));
  struct Row {
    KWLReachability::NetworkStatus status;
    const char* type;
  };
  // The last row goes back to WiFi, which shows that a lost network can recover and fixes the type
  // the leave is expected to carry.
  for (const Row& row : {Row{KWLReachability::ReachableViaWiFi, "wifi"}, Row{KWLReachability::ReachableViaWWAN, "3G/4G"},
                         Row{KWLReachability::NotReachable, "unknow"}, Row{KWLReachability::ReachableViaWiFi, "wifi"}}) {
    monitors[0]->change(row.status);
    ASSERT_TRUE(pumpUntil([&] { return statistics->networkType() == std::optional<std::string>(row.type); })) << row.type;
    EXPECT_EQ(statistics->playerStatisticsBody()["network"], row.type);
  }
  statistics->playing();
  EXPECT_EQ(monitors.size(), 1u) << "one monitor per record";
  // Sending ends the record's watch: the monitor is stopped and released, yet the last known type
  // still goes out with the leave.
  statistics->sendPlayerStatistics();
  EXPECT_TRUE(monitors[0]->stopped);
  EXPECT_FALSE(statistics->reachability());
  ASSERT_TRUE(waitForRequests("/api/v4/leaveBroadcast", 1));
  EXPECT_EQ(body(server.requestsTo("/api/v4/leaveBroadcast")[0])["network"], "wifi");
  KWLReachability::setFactory(nullptr);
}

TEST(ReachabilityTest, TheDefaultMonitorReportsTheInterfacesStatusOffTheMainThread) {
  auto reachability = KWLReachability::reachabilityWithHostname("api.example.test");
  // -1 is none of the statuses, so a value of 0 or more means that a block has run.
  std::atomic<int> reported{-1};
  std::atomic<bool> onMain{false};
  auto seen = [&](KWLReachability& r) {
    // Stored before the status, because the test waits for the status and then relies on onMain
    // having been written.
    onMain = foundation::RunLoop::isMainThread();
    reported = r.currentReachabilityStatus();
  };
  // The same callback serves both outcomes, so the test holds on a machine with or without a
  // network.
  reachability->setReachableBlock(seen);
  reachability->setUnreachableBlock(seen);
  reachability->startNotifier();
  ASSERT_TRUE(pumpUntil([&] { return reported.load() >= 0; }));
  EXPECT_EQ(reported.load(), int(KWLReachability::interfaceStatus()));
  EXPECT_FALSE(onMain.load());
  // The blocks refer to this test's locals, so the notifier is stopped before they go.
  reachability->stopNotifier();
}

TEST_F(PlayerScreenTest, RotatingKeepsPlayingBringsTheOverlayBackAndMovesTheNeighbours) {
  open(broadcast(7, flv(7)));
  players[0]->prepared();
  players[0]->firstFrame();
  screen->hideContainerViewAnimation(false);
  ASSERT_TRUE(screen->fullScreen());
  auto& v = *screen->view();
  // The new size is the old one with its sides exchanged. H is the landscape height, by which the
  // neighbours lie above and below the screen.
  const double W = v.bounds().height(), H = v.bounds().width();  // landscape
  v.setFrame({0, 0, W, H});
  v.layoutIfNeeded();
  EXPECT_EQ(screen->currentScreenSize(), (ui::Size{W, H}));
  // The neighbours are stacked vertically: the previous one ends where the screen begins, at y =
  // -H, and the next one begins where it ends, at y = H.
  EXPECT_EQ(screen->prevBroadcastFrame(), (ui::Rect{0, -H, W, H}));
  EXPECT_EQ(screen->nextBroadcastFrame(), (ui::Rect{0, H, W, H}));
  EXPECT_FALSE(screen->fullScreen());
  EXPECT_TRUE(screen->overlayContainerView()->transform().isIdentity());
  EXPECT_EQ(screen->previewImageView()->alpha(), 0.0) << "hidden while the new layout is made";
  // The preview comes back in a step queued on the main queue, so the hidden state has to be
  // checked before this drain and the final place after it.
  drainMainQueue();
  auto preview = screen->previewImageView();
  EXPECT_EQ(preview->alpha(), 1.0);
  EXPECT_EQ(preview->frame(), screen->prevBroadcastFrame());
  const auto& subviews = v.subviews();
  const auto at = [&](const ui::View* view) {
    return std::find_if(subviews.begin(), subviews.end(), [&](const auto& s) { return s.get() == view; }) - subviews.begin();
  };
  EXPECT_EQ(at(preview.get()) + 1, at(screen->playerView().get())) << "directly below the player's view";
  EXPECT_EQ(players.size(), 1u) << "playback goes on";
  EXPECT_FALSE(players[0]->isShutdown());
}

}  // namespace kwltest
