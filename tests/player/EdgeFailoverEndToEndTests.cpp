// Watching through edges: one kwl-server origin (with its nginx, the project's publisher
// sending to it) whose play URLs name the CDN's pull host, and two kwl-server edges of it on
// 127.0.0.1 that the CDN's address list names. A viewer's screen plays from the first edge,
// a second viewer from the other. The first edge fails, and the screen's viewer moves to the
// next edge of the list while the other edge's viewer watches on throughout:
//  - it hangs again and again, as a machine going down does: the fifth stall moves on;
//  - it is killed outright: its viewer's stream breaks off without the relay's end, which
//    the screen counts as stalls (and its tries at the dead edge too) until it moves on.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <filesystem>

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "models/app/KWLBroadcast.h"
#include "models/base/KWLBaseModel.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkUtil.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/ui/Window.h"
#include "player/KWLMediaPlayerView.h"
#include "player/KWLPlayerViewController.h"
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

constexpr const char* kPullHost = "pull.chinanetcenter.test";

std::string textAt(const Value& v, std::string_view path) {
  const Value* found = foundation::findPath(v, path);
  return found && found->is_string() ? found->get<std::string>() : std::string();
}

// "127.0.0.1:<port>" of an origin "http://127.0.0.1:<port>".
std::string addressOf(const std::string& origin) { return origin.substr(origin.find("//") + 2); }

bool givesBytes(const std::string& origin, const std::string& path) {
  httplib::Client client(origin);
  client.set_read_timeout(2, 0);
  std::size_t got = 0;
  client.Get(path, [&](const char*, std::size_t n) {
    got += n;
    return got < 20000;
  });
  return got >= 20000;
}

class EdgeFailoverEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    const std::string root = dataRoot().path();
    const std::string originConfig = root + "/origin-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(
                    originConfig, std::string(R"({"flv_play_origin": "http://)") + kPullHost + R"("})")
                    .ok());
    origin = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, root + "/origin",
                                                std::vector<std::string>{"--config", originConfig});
    ASSERT_TRUE(origin->waitUntilListening()) << origin->stderrText();
    for (const char* name : {"edge-a", "edge-b"}) {
      edges.push_back(std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, root + "/" + name,
                                                         std::vector<std::string>{"--edge-of", origin->origin()}));
      ASSERT_TRUE(edges.back()->waitUntilListening()) << edges.back()->stderrText();
    }
    const std::string path = root + "/app-config.json";
    const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                             R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                             R"("servers": {"domestic": {"production": ")" + origin->origin() + R"("}}})";
    ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
    KWLConfigurationFile::shared().load(path);
    KWLInfoPlistManager::reloadForTesting();
    KWLPlayerViewController::setMediaPlayerFactory([this](const std::string& url) {
      auto player = std::make_shared<media::FFmpegMediaPlayer>(url, playerOptions());
      players.push_back(player);
      return std::shared_ptr<media::MediaPlayer>(player);
    });
  }
  void TearDown() override {
    finishObservers.clear();
    if (edgeStopped && !edges.empty() && edges[0]) kill(edges[0]->pid(), SIGCONT);
    if (screen) screen->stopPlay();
    screen.reset();
    if (otherViewer) otherViewer->shutdown();
    otherViewer.reset();
    players.clear();
    KWLPlayerViewController::setMediaPlayerFactory(nullptr);
    KWLPlayerViewController::setCDNManager(nullptr);
    KWLNetworkUtil::setIPv6InterfaceNames({});
    EXPECT_TRUE(pumpUntil([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, 20s));
    if (publisher) publisher->stop();
    edges.clear();
    origin.reset();
    ShellTest::TearDown();
  }
  static media::MediaPlayerOptions playerOptions() {
    media::MediaPlayerOptions options;
    options.audioOutput = media::MediaAudioOutputKind::Null;
    options.stallSeconds = 0.3;
    return options;
  }

  Value call(const std::string& operation, Value body) {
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

  // Signs in, goes live with the project's publisher; the created broadcast.
  Value goLive() {
    const Value phone = {{"calling_code", "86"}, {"line_number", "13800000021"}};
    call("sendVerificationCode", phone);
    Value login = phone;
    login["code"] = origin->smsCode("86", "13800000021").value_or("");
    const std::string sessionKey = textAt(call("login", login), "data.session_key");
    EXPECT_FALSE(sessionKey.empty());
    const Value created = call("createBroadcast", {{"session_key", sessionKey}});
    const Value* broadcast = foundation::findPath(created, "data.broadcast");
    EXPECT_TRUE(broadcast && broadcast->is_object()) << created.dump();
    if (!broadcast) return Value();
    call("startBroadcast", {{"session_key", sessionKey}, {"broadcast_id", (*broadcast)["id"]}});
    publisher = std::make_unique<ProjectPublisher>();
    EXPECT_TRUE(publisher->start(textAt(created, "data.push_url"), 320, 240, 15, 400000));
    return *broadcast;
  }

  bool screenShowsPictures(long after) const {
    return screen->playerView() && screen->playerView()->framesDrawn() > after && !screen->isLoadingShown();
  }

  // Goes live, and watches: the screen from edge A (the CDN's play look-up names it, its
  // address list is B then A), another viewer from edge B. Both show pictures.
  void watchFromBothEdges() {
    const Value broadcast = goLive();
    const std::string playUrl = textAt(broadcast, "flv_play_url");
    path = KWLChinaNetCenterManager::pathOfURL(playUrl);
    ASSERT_EQ(KWLChinaNetCenterManager::hostOfURL(playUrl), kPullHost) << "the origin names the CDN's pull host";
    for (const auto& edge : edges) {
      ASSERT_TRUE(pumpUntil([&] { return givesBytes(edge->origin(), path); }, 30s)) << edge->origin() << path;
    }
    const std::string edgeA = addressOf(edges[0]->origin()), edgeB = addressOf(edges[1]->origin());

    // The CDN's HTTP-DNS: a play look-up names edge A, the address list is B then A.
    dns = std::make_unique<FakeApiServer>();
    dns->route("/dns", [edgeA, edgeB](const FakeRequest& r) {
      return FakeReply::text(r.header("WS_RETIP_NUM").value_or("") == "1" ? edgeA + "\n"
                                                                          : edgeB + "\n" + edgeA + "\n");
    });
    KWLNetworkUtil::setIPv6InterfaceNames({"kwl-absent0"});
    cdn = std::make_unique<KWLChinaNetCenterManager>(KWLChinaNetCenterConfiguration{
        dns->url("/dns"), "push.chinanetcenter.test", kPullHost, /*refreshAddresses=*/true});
    ASSERT_TRUE(pumpUntil([&] { return cdn->pullIPs().size() == 2; }));
    cdn->stopFetchURLs();
    KWLPlayerViewController::setCDNManager(cdn.get());

    otherViewer = std::make_shared<media::FFmpegMediaPlayer>("http://" + edgeB + path, playerOptions());
    otherViewer->setShouldAutoplay(true);
    otherViewer->prepareToPlay();
    screen = std::make_shared<KWLPlayerViewController>(KWLBaseModel::objectWithKeyValues<KWLBroadcast>(broadcast), 0);
    window->setRootViewController(screen);
    screen->loadViewIfNeeded();
    ASSERT_TRUE(pumpUntil([&] { return !players.empty(); }));
    EXPECT_EQ(players[0]->contentURL(), edgeUrl(edgeA));
    ASSERT_TRUE(pumpUntil([&] { return screenShowsPictures(0); }, 20s));
    ASSERT_TRUE(pumpUntil([&] { return otherViewer->framesShown() > 0; }, 20s));
  }

  // The finish reason `player` reports (-1 until it finishes), watched from now on.
  std::shared_ptr<int> finishReasonOf(const std::shared_ptr<media::FFmpegMediaPlayer>& player) {
    auto reason = std::make_shared<int>(-1);
    finishObservers.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        media::MediaPlayerPlaybackDidFinishNotification, player.get(), [reason](const foundation::Notification& note) {
          const Value* value = foundation::findPath(note.userInfo(), media::MediaPlayerPlaybackDidFinishReasonUserInfoKey);
          if (*reason < 0 && value && value->is_number_integer()) *reason = value->get<int>();
        }));
    return reason;
  }

  // The URL the screen plays from an edge at `address`.
  std::string edgeUrl(const std::string& address) const {
    return "http://" + address + path + "?wsiphost=ipdbm&wsHost=" + kPullHost;
  }

  // The screen shows pictures from `onEdgeB`, and the other viewer, who never left edge B,
  // goes on receiving and showing its stream (a second of it at least).
  void expectBothWatchOnFromEdgeB(const std::shared_ptr<media::FFmpegMediaPlayer>& onEdgeB) {
    const long drawn = screen->playerView() ? screen->playerView()->framesDrawn() : 0;
    const auto otherShown = otherViewer->framesShown();
    const auto otherBytes = otherViewer->numberOfBytesReceived();
    ASSERT_TRUE(pumpUntil([&] { return screenShowsPictures(drawn + 15); }, 20s));
    EXPECT_EQ(screen->mediaPlayerController(), onEdgeB);
    EXPECT_TRUE(pumpUntil([&] { return otherViewer->numberOfBytesReceived() > otherBytes + 50000; }, 20s))
        << otherViewer->numberOfBytesReceived() - otherBytes << " bytes";
    EXPECT_TRUE(pumpUntil([&] { return otherViewer->framesShown() > otherShown + 15; }, 20s))
        << otherViewer->framesShown() - otherShown << " pictures";
  }

  std::unique_ptr<KwlServerProcess> origin;
  std::vector<std::unique_ptr<KwlServerProcess>> edges;
  std::unique_ptr<ProjectPublisher> publisher;
  std::shared_ptr<KWLPlayerViewController> screen;
  std::vector<std::shared_ptr<media::FFmpegMediaPlayer>> players;
  std::shared_ptr<media::FFmpegMediaPlayer> otherViewer;
  bool edgeStopped = false;
  std::string path;  // the broadcast's play path
  std::unique_ptr<FakeApiServer> dns;
  std::unique_ptr<KWLChinaNetCenterManager> cdn;
  std::vector<foundation::Observer> finishObservers;
};

TEST_F(EdgeFailoverEndToEndTest, AViewerOfAFailingEdgeMovesToTheNextEdgeAndTheOthersWatchOn) {
  ASSERT_NO_FATAL_FAILURE(watchFromBothEdges());
  const std::string edgeB = addressOf(edges[1]->origin());

  // Edge A hangs, comes back for a moment, hangs again: each hang is a stall on the screen.
  const pid_t a = edges[0]->pid();
  for (int hang = 0; hang < 8 && players.size() == 1; ++hang) {
    const auto stalls = screen->jamCount();
    ASSERT_EQ(kill(a, SIGSTOP), 0);
    edgeStopped = true;
    ASSERT_TRUE(pumpUntil([&] { return screen->jamCount() > stalls; }, 10s)) << "hang " << hang;
    ASSERT_EQ(kill(a, SIGCONT), 0);
    edgeStopped = false;
    pumpUntil([&] { return players.size() > 1 || !screen->isLoadingShown(); }, 10s);
  }
  // The fifth stall played the list's first address: edge B.
  ASSERT_EQ(players.size(), 2u) << "stalls counted: " << screen->jamCount();
  EXPECT_EQ(screen->jamCount(), 5);
  EXPECT_TRUE(players[0]->isShutdown());
  EXPECT_EQ(players[1]->contentURL(), edgeUrl(edgeB));

  // Edge A goes for good; both viewers watch on from edge B.
  edges[0].reset();
  ASSERT_NO_FATAL_FAILURE(expectBothWatchOnFromEdgeB(players[1]));
  EXPECT_EQ(players.size(), 2u);
}

TEST_F(EdgeFailoverEndToEndTest, AViewerOfAKilledEdgeMovesToTheNextEdgeAndTheOthersWatchOn) {
  ASSERT_NO_FATAL_FAILURE(watchFromBothEdges());
  const std::string edgeA = addressOf(edges[0]->origin()), edgeB = addressOf(edges[1]->origin());

  // Edge A dies at once (no hang first): its viewer's connection closes mid-stream, which
  // the player reports as a broken stream. The screen tries the address again after each
  // broken stream or failed try (on the manual clock).
  const auto brokenOff = finishReasonOf(players[0]);
  const auto stalls = screen->jamCount();
  edges[0].reset();
  ASSERT_TRUE(pumpUntil(
      [&] {
        advanceSeconds(0.25);
        return players.back()->contentURL() == edgeUrl(edgeB);
      },
      60s))
      << "stalls counted: " << screen->jamCount() - stalls << ", playing " << players.back()->contentURL();
  // Broken streams and failed tries at the dead edge were counted as stalls, five to a move,
  // and every player on edge A has gone.
  EXPECT_EQ(screen->jamCount(), 5);
  for (std::size_t i = 0; i + 1 < players.size(); ++i) {
    EXPECT_EQ(players[i]->contentURL(), edgeUrl(edgeA));
    EXPECT_TRUE(players[i]->isShutdown());
  }
  EXPECT_EQ(*brokenOff, int(media::MediaFinishReason::PlaybackError)) << "a dead edge is no end of the stream";
  EXPECT_FALSE(screen->broadcastEnded());
  ASSERT_NO_FATAL_FAILURE(expectBothWatchOnFromEdgeB(players.back()));

  // The broadcaster stops: edge B ends its viewers' streams properly, and that is the end.
  const auto ended = finishReasonOf(otherViewer);
  publisher->stop();
  ASSERT_TRUE(pumpUntil([&] { return *ended >= 0; }, 30s));
  EXPECT_EQ(*ended, int(media::MediaFinishReason::PlaybackEnded));
}

}  // namespace
}  // namespace kwltest
