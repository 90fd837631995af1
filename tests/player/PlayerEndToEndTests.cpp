// The viewer's screen with the real media player against the real kwl-server: two people
// broadcast through it with the project's publisher, a third watches the first, sees the
// room's comments, sends likes, swipes to the second broadcast and back, and leaves; the
// server holds the join, the likes and the leave with its playback statistics.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/base/KWLBaseModel.h"
#include "models/room/KWLCommentModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerLoadingView.h"
#include "player/KWLPlayerRoom.h"
#include "player/KWLPlayerStatistics.h"
#include "player/KWLPlayerViewController.h"
#include "room/KWLCommentTableViewController.h"
#include "server/core/Database.h"
#include "tests/server/live/ProjectPublisher.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

using foundation::Value;
using namespace std::chrono_literals;

namespace kwltest {
namespace {

// Copies the value out, so a missing path comes back as a null Value and callers can test its type
// instead of handling a pointer.
Value at(const Value& v, std::string_view path) {
  const Value* found = foundation::findPath(v, path);
  return found ? *found : Value();
}
// Any value that is not a string, a missing one included, turns into an empty string. A failed
// reply therefore shows up in a later expectation and not as a conversion error here.
std::string textAt(const Value& v, std::string_view path) {
  const Value found = at(v, path);
  return found.is_string() ? found.get<std::string>() : std::string();
}

// What signIn returns. The session key goes into each callAs body, and `me` stays raw JSON so that
// a test can turn it into the KWLUser it logs in with.
struct Person {
  std::int64_t id = 0;
  std::string sessionKey;
  Value me;
};

// Runs the server process, the publishers and the viewer's screen around each test. Requests and
// playback finish only while pumpUntil runs, so the helpers pump until a result shows up and do
// not sleep.
class PlayerEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    // The server keeps its data below the test's own data root. The tests later read its log and
    // its SQLite file from there, so this directory and the paths in the tests must change
    // together.
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, dataRoot().path() + "/kwl-server");
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    // Written only once the server listens, because the JSON embeds its origin. Everything that
    // reads the configuration, the app's network client included, has to come after the load
    // below.
    const std::string path = dataRoot().path() + "/e2e-config.json";
    const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                             R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                             R"("servers": {"domestic": {"production": ")" + backEnd->origin() + R"("}}})";
    ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
    KWLConfigurationFile::shared().load(path);
    KWLInfoPlistManager::reloadForTesting();
    // Installed before a test builds its screen. Each url gets a player of its own, so a swipe can
    // replace the player without sharing state with the previous one.
    KWLPlayerViewController::setMediaPlayerFactory([](const std::string& url) {
      media::MediaPlayerOptions options;
      options.audioOutput = media::MediaAudioOutputKind::Null;  // the same clock on machines without sound
      return std::shared_ptr<media::MediaPlayer>(std::make_shared<media::FFmpegMediaPlayer>(url, options));
    });
  }
  void TearDown() override {
    // TearDown also runs when SetUp has skipped or failed, so the screen may be null here.
    // Playback is stopped before the screen is released.
    if (screen) screen->stopPlay();
    screen.reset();
    KWLPlayerViewController::setMediaPlayerFactory(nullptr);
    // Waits for the player engines to finish while the publishers and the server still run; those
    // are stopped only afterwards. An engine that never ends fails the test here.
    EXPECT_TRUE(pumpUntil([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, 20s));
    for (auto& p : publishers) p->stop();
    for (pid_t pid : children) {
      kill(pid, SIGTERM);
      // Waiting after the signal reaps the ffmpeg child, so no zombie process stays behind and no
      // push is still running when the server goes away.
      waitpid(pid, nullptr, 0);
    }
    publishers.clear();
    backEnd.reset();
    ShellTest::TearDown();
  }

  // One operation through the app's own client; null when it failed.
  Value call(const std::string& operation, Value body = Value::object()) {
    // Both callbacks set the flag, so a failed request ends the pump as well and does not use up
    // the 20 seconds. Only success fills the reply.
    bool done = false;
    Value reply;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/" + operation, body,
        [&](const Value& r) {
          reply = r;
          done = true;
        },
        [&](const net::HttpError&) { done = true; });
    EXPECT_TRUE(pumpUntil([&] { return done; }, 20s)) << operation;
    return reply;
  }
  Value callAs(const Person& who, const std::string& operation, Value body = Value::object()) {
    // The body is a parameter by value, so the key is added to this call's copy and the caller's
    // object stays unchanged.
    body["session_key"] = who.sessionKey;
    return call(operation, std::move(body));
  }
  Person signIn(const std::string& lineNumber) {
    const Value phone = {{"calling_code", "86"}, {"line_number", lineNumber}};
    // Has to finish before the login: the code read from the server process below exists only once
    // it has been asked for. call() returns after the answer, which gives that order.
    call("sendVerificationCode", phone);
    Value login = phone;
    login["code"] = backEnd->smsCode("86", lineNumber).value_or("");
    const Value reply = call("login", login);
    Person p;
    p.me = at(reply, "data.me");
    // An id of 0 stands for a failed login. The expectation below then prints the whole reply, but
    // the function still returns the person, so the test goes on.
    p.id = p.me.is_object() ? p.me.value("id", std::int64_t(0)) : 0;
    p.sessionKey = textAt(reply, "data.session_key");
    EXPECT_GT(p.id, 0) << reply.dump();
    return p;
  }
  // Goes live with the publisher sending the synthetic camera; the broadcast's id, once the
  // relay gives out its first bytes.
  std::int64_t goLive(const Person& host) {
    // This one reply supplies the broadcast's id, the push url for the publisher and the play url
    // checked at the end. The broadcast is started on the server before any media is pushed.
    const Value created = callAs(host, "createBroadcast", {{"last_broadcast_cdn_name", nullptr}});
    const Value idValue = at(created, "data.broadcast.id");
    EXPECT_TRUE(idValue.is_number_integer()) << created.dump();
    const std::int64_t id = idValue.is_number_integer() ? idValue.get<std::int64_t>() : 0;
    callAs(host, "startBroadcast", {{"broadcast_id", id}});
    const std::string push = textAt(created, "data.push_url");
    // The first broadcast of a test takes the project's publisher and later ones take ffmpeg, so
    // the order of goLive calls decides which broadcast gets which source.
    if (publishers.empty()) {
      publishers.push_back(std::make_unique<ProjectPublisher>());
      EXPECT_TRUE(publishers.back()->start(push, 320, 240, 15, 400000));
    } else {
      // The project's publisher owns the one synthetic microphone: further broadcasts come from ffmpeg.
      const pid_t pid = fork();
      if (pid == 0) {
        // The -re flag makes ffmpeg read its generated input at real-time speed, as a live source
        // would. With 15 frames a second, -g 15 gives at least one key frame a second, so a viewer
        // who joins midway soon has a picture to decode.
        execlp("ffmpeg", "ffmpeg", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15",
               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-c:v", "libx264", "-preset", "ultrafast",
               "-tune", "zerolatency", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "flv", push.c_str(),
               static_cast<char*>(nullptr));
        // Reached only if ffmpeg could not be started. _exit leaves the forked copy at once,
        // without running the test process's exit handlers or going on with the test a second
        // time.
        _exit(127);
      }
      EXPECT_GT(pid, 0);
      children.push_back(pid);
    }
    const std::string flv = textAt(created, "data.broadcast.flv_play_url");
    // Waiting for real bytes keeps the viewer's screen from opening a stream that the relay does
    // not serve yet.
    EXPECT_TRUE(pumpUntil([&] { return relayGivesBytes(flv); }, 30s)) << flv;
    return id;
  }
  static bool relayGivesBytes(const std::string& url) {
    // The search for the path starts after the double slash; otherwise it would stop at the
    // slashes of the scheme. The part before the found slash is the host to connect to, the rest
    // is the path to request.
    const auto slash = url.find('/', url.find("//") + 2);
    httplib::Client client(url.substr(0, slash));
    client.set_read_timeout(2, 0);
    std::size_t got = 0;
    client.Get(url.substr(slash), [&](const char*, std::size_t n) {
      got += n;
      // Returning false makes httplib cancel the download, which is needed because a live stream
      // has no end of its own. With chunks of 16000 and 8000 bytes the first continues and the
      // second, at 24000, stops it. The read timeout covers a relay that sends nothing.
      return got < 20000;
    });
    return got >= 20000;
  }
  std::vector<std::string> listed() {
    std::vector<std::string> out;
    for (const auto& c : screen->room()->overlay()->commentViewController()->commentMutArray()) {
      out.push_back(c->commentBody().value_or(""));
    }
    return out;
  }
  // True only when a real player exists, has shown a frame and the loading view is gone. Without a
  // player the cast gives null and the answer is false, so it can be polled during a change of
  // broadcast.
  bool firstFrameShown() {
    auto* player = dynamic_cast<media::FFmpegMediaPlayer*>(screen->mediaPlayerController().get());
    return player && player->framesShown() > 0 && !screen->isLoadingShown();
  }

  // Text for failure messages, with -1 where there is no player. The relay flag downloads from the
  // player's url once more, which tells a stream that stopped arriving from a player that stopped
  // showing it.
  std::string state() {
    auto* player = dynamic_cast<media::FFmpegMediaPlayer*>(screen->mediaPlayerController().get());
    return "url " + (player ? player->contentURL() : std::string("(no player)")) + ", shown " +
           std::to_string(player ? player->framesShown() : -1) + ", loading " + std::to_string(screen->isLoadingShown()) +
           ", bytes " + std::to_string(player ? player->numberOfBytesReceived() : -1) + ", prepared " +
           std::to_string(player && player->isPreparedToPlay()) + ", state " +
           std::to_string(player ? int(player->playbackState()) : -1) + ", relay " + std::to_string(player && relayGivesBytes(player->contentURL()));
  }

  // Draws the window headless (kept as a PNG under KWL_SCREENSHOT_DIR) and counts the
  // distinct colours across the middle of the screen, where the letterboxed picture is: a
  // moving test picture has dozens, a black or frozen-grey screen one or two.
  int drawScreen(const std::string& name) {
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    renderer.render(*window);
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      EXPECT_TRUE(renderer.writePng(std::string(keep) + "/" + name).ok());
    }
    // The mask keeps the upper four bits of the three higher bytes and drops the lowest byte, so
    // 0x12345678 counts as 0x10305000. Slight differences in shade thus do not add colours. The
    // samples come from 21 rows, six pixels apart, around the middle.
    std::set<std::uint32_t> colours;
    const int mid = renderer.pixelHeight() / 2;
    for (int y = mid - 60; y <= mid + 60; y += 6) {
      for (int x = 0; x < renderer.pixelWidth(); x += 6) colours.insert(renderer.pixelAt(x, y) & 0xF0F0F000u);
    }
    return int(colours.size());
  }

  std::unique_ptr<KwlServerProcess> backEnd;
  // Holds at most one entry, since goLive adds one only while it is empty.
  std::vector<std::unique_ptr<ProjectPublisher>> publishers;
  std::vector<pid_t> children;  // ffmpeg publishers
  std::shared_ptr<KWLPlayerViewController> screen;
};

TEST_F(PlayerEndToEndTest, WatchesLikesSwipesAndLeavesWithTheStatistics) {
  const Person first = signIn("13900000011"), second = signIn("13900000012"), viewer = signIn("13900000013");
  // The first call goes out through the project's publisher and the second through ffmpeg.
  const std::int64_t a = goLive(first);
  const std::int64_t b = goLive(second);
  // Only the viewer is logged in to the app. The two hosts act through the session keys that
  // callAs puts into the request bodies.
  KWLUtility::loginSuccess(KWLBaseModel::objectWithKeyValues<KWLUser>(viewer.me), viewer.sessionKey);
  KWLPreferences::sharedInstance().setKWLBatchLikeTimeIntervalKey(1.0);

  screen = std::make_shared<KWLPlayerViewController>(a, 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  // A plain if and not an assertion, so that the server's log can be copied to the error output
  // before the test fails.
  if (!pumpUntil([&] { return firstFrameShown(); }, 30s)) {
    std::ifstream in(dataRoot().path() + "/kwl-server/data/server.log");
    std::string line;
    while (std::getline(in, line)) std::cerr << line << "\n";
    FAIL() << state();
  }
  EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(a));

  // The room: the host's comment reaches the overlay; the viewer's hearts reach the server.
  callAs(first, "commentOnBroadcast", {{"broadcast_id", a}, {"body", "welcome"}, {"type", "text"}});
  ASSERT_TRUE(pumpUntil(
      [&] {
        // The predicate moves the test clock as well as checking, half a second on each pass, so
        // that timed work in the room can come due while pumpUntil waits.
        advanceSeconds(0.5);
        const auto l = listed();
        return std::find(l.begin(), l.end(), "welcome") != l.end();
      },
      30s));
  // The screen as the viewer sees it: the camera's picture under the room overlay.
  EXPECT_GT(drawScreen("viewer_playing_portrait.png"), 12) << "the stream's picture is on the screen";
  for (int i = 0; i < 3; ++i) screen->addHeart();
  ASSERT_TRUE(pumpUntil(
      [&] {
        advanceSeconds(0.5);
        // Asks the server through the host's session, so the count does not come from the viewer's
        // screen. It must equal three: a lost like or one counted twice keeps the condition false
        // until the wait fails.
        return at(callAs(first, "readBroadcast", {{"broadcast_id", a}}), "data.broadcast.n_likes") == Value(3);
      },
      30s));

  // Swiping: the list is the server's popular broadcasts, both live ones.
  ASSERT_TRUE(pumpUntil([&] { return screen->broadcastLoopArray().has_value() && screen->broadcastLoopArray()->size() >= 2; }, 20s));
  // Collected only for the failure message below; -1 marks an item without an id.
  std::string listedIds;
  for (const auto& item : *screen->broadcastLoopArray()) listedIds += std::to_string(item->broadcastID().value_or(-1)) + " ";
  // Forward from the first broadcast to the second, then back. The viewer therefore leaves the
  // first one twice, by the swipe and at the end, and the second one once, which is what the leave
  // counts below expect.
  for (const auto& [next, expected] : {std::pair{true, b}, std::pair{false, a}}) {
    screen->changeBroadcast(next);
    EXPECT_EQ(screen->broadcastID(), std::optional<std::int64_t>(expected))
        << "list " << listedIds << "index " << screen->currentBroadcastIndex();
    ASSERT_TRUE(pumpUntil(
        [&] {
          advanceSeconds(0.05);  // the statistics' loading and playing times run on this clock
          const auto& record = screen->playerStatistics();
          return firstFrameShown() && record && record->videoOpenCost() > 0;
        },
        30s))
        << "broadcast " << expected;
  }
  // Gives the last visit a full second of playing time, which the check for more than 0.5 near the
  // end relies on.
  advanceSeconds(1);
  // Turned sideways, the picture fills the screen's height and plays on.
  window->setFrame({0, 0, window->bounds().height(), window->bounds().width()});
  screen->view()->setFrame(window->bounds());
  // The count before the wait is the baseline. At least six more frames must appear, so a picture
  // that froze when the window turned would fail.
  const std::int64_t shownBeforeTurn = dynamic_cast<media::FFmpegMediaPlayer&>(*screen->mediaPlayerController()).framesShown();
  ASSERT_TRUE(pumpUntil(
      [&] {
        return dynamic_cast<media::FFmpegMediaPlayer&>(*screen->mediaPlayerController()).framesShown() > shownBeforeTurn + 5;
      },
      20s));
  drainMainQueue();
  EXPECT_GT(drawScreen("viewer_playing_landscape.png"), 12);

  screen->dismiss();
  screen->stopPlay();
  std::string error;
  std::unique_ptr<kwlserver::Database> db;
  ASSERT_TRUE(pumpUntil(
      [&] {
        // Opened anew on each pass, since the leaves arrive while the test waits. The last handle
        // stays in `db` for the queries after the wait.
        db = kwlserver::Database::open(dataRoot().path() + "/kwl-server/data/kwl-server.sqlite", &error);
        // Each leave follows its join's answer, so the three may land in any order.
        return db &&
               db->queryInteger("SELECT COUNT(*) FROM viewer_leaves WHERE broadcast_id = ? AND user_id = ?",
                                {a, viewer.id}) >= 2 &&
               db->queryInteger("SELECT COUNT(*) FROM viewer_leaves WHERE broadcast_id = ? AND user_id = ?",
                                {b, viewer.id}) >= 1;
      },
      20s))
      << error;
  // Two rows, although the first broadcast was joined twice: this table is expected to keep one
  // row for a viewer and a broadcast, while viewer_leaves records each leave.
  EXPECT_EQ(db->queryInteger("SELECT COUNT(*) FROM viewers WHERE user_id = ? AND left_ms IS NOT NULL", {viewer.id}), 2)
      << "joined and left both broadcasts";
  EXPECT_GE(db->queryInteger("SELECT COUNT(*) FROM viewer_leaves WHERE broadcast_id = ?", {b}), 1);
  const auto last = db->query("SELECT statistics FROM viewer_leaves WHERE broadcast_id = ? ORDER BY id DESC LIMIT 1", {a});
  ASSERT_EQ(last.size(), 1u);
  const Value statistics = Value::parse(last[0].text(0));
  // The defaults here and below (-1, 0.0 and an empty string) all fail their expectation, so a
  // missing field is reported like a wrong value.
  EXPECT_EQ(statistics.value("play_state", -1), 1) << statistics.dump();
  EXPECT_GT(statistics.value("loading_time", 0.0), 0.0) << statistics.dump();
  EXPECT_GT(statistics.value("playing_time", 0.0), 0.5) << statistics.dump();
  EXPECT_EQ(statistics.value("stream_host", std::string()), "127.0.0.1") << statistics.dump();
  EXPECT_EQ(statistics.value("stream_id", std::string()), std::to_string(a)) << statistics.dump();
  // Only their presence is checked, because their values depend on the run.
  for (const char* field : {"buffering_count", "buffering_time", "network_speed", "timestamp"}) {
    EXPECT_TRUE(statistics.contains(field)) << field << " in " << statistics.dump();
  }
}

TEST_F(PlayerEndToEndTest, WhenTheHostStopsTheViewerIsToldTheBroadcastEnded) {
  const Person host = signIn("13900000021"), viewer = signIn("13900000023");
  const std::int64_t a = goLive(host);
  KWLUtility::loginSuccess(KWLBaseModel::objectWithKeyValues<KWLUser>(viewer.me), viewer.sessionKey);
  screen = std::make_shared<KWLPlayerViewController>(a, 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  ASSERT_TRUE(pumpUntil([&] { return firstFrameShown(); }, 30s)) << state();

  callAs(host, "stopBroadcast", {{"broadcast_id", a}});
  // The server is told first, then the media stops, so the screen meets both the ended broadcast
  // and the end of its stream.
  publishers.front()->stop();
  ASSERT_TRUE(pumpUntil(
      [&] {
        advanceSeconds(0.25);
        return screen->broadcastEnded();
      },
      60s))
      << state();
  // The ended broadcast does not close the screen. It stays the window's root, without a player,
  // and shows the message in its loading view.
  EXPECT_EQ(window->rootViewController(), screen);
  EXPECT_FALSE(screen->mediaPlayerController()) << "nothing more is played";
  ASSERT_TRUE(screen->isLoadingShown());
  EXPECT_EQ(screen->loadingView()->infoLabel()->text(), "直播已结束");
  std::string error;
  std::unique_ptr<kwlserver::Database> db;
  // The test has neither dismissed the screen nor stopped it, so the leave found here must come
  // from the broadcast's end.
  EXPECT_TRUE(pumpUntil(
      [&] {
        db = kwlserver::Database::open(dataRoot().path() + "/kwl-server/data/kwl-server.sqlite", &error);
        return db && db->queryInteger("SELECT COUNT(*) FROM viewers WHERE user_id = ? AND broadcast_id = ? AND left_ms IS NOT NULL",
                                      {viewer.id, a}) >= 1;
      },
      20s))
      << "the viewer has left the ended broadcast " << error;
}

}  // namespace
}  // namespace kwltest
