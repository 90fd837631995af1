// The viewer's screen with the real media player against two HTTP-FLV servers on
// 127.0.0.1: the CDN's first edge keeps stalling, its next one serves. The fifth stall
// leaves with the statistics and plays on from the next edge.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/foundation/Json.h"

#include "models/app/KWLBroadcast.h"
#include "models/base/KWLBaseModel.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkUtil.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/ui/Window.h"
#include "player/KWLMediaPlayerView.h"
#include "player/KWLPlayerViewController.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Ffprobe.h"

using foundation::Value;
using namespace std::chrono_literals;

namespace kwltest {

namespace {

// The same host as in kOrigin. The screen takes the way through the CDN's address look-up only for
// play URLs on this host.
constexpr const char* kPullHost = "pull.chinanetcenter.test";
constexpr const char* kOrigin = "http://pull.chinanetcenter.test/live/s7.flv";

// Binary mode keeps the clip's bytes as they are. A file that cannot be opened gives an empty
// string, which SetUp treats as having no clip.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One HTTP-FLV edge serving one clip: whole, or in short pieces with pauses between them
// that are longer than the player waits before it reports a stall.
class FlvEdge {
 public:
  FlvEdge(std::string clip, int pieces, std::chrono::milliseconds pause)
      : clip_(std::move(clip)), pieces_(pieces), pause_(pause) {
    server_.Get("/live/s7.flv", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      // The library calls the provider again and again with the number of bytes sent so far, so
      // one call sends one piece and the offset alone tells where to go on.
      res.set_chunked_content_provider("video/x-flv", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= clip_.size()) {
          sink.done();
          return true;
        }
        // No pause before the first piece, so the player gets its start without delay. An edge
        // with a single piece never pauses.
        if (offset > 0 && pieces_ > 1) {
          std::unique_lock lock(mutex_);
          // Waits on the condition instead of sleeping, so the destructor can cut a pause short.
          // Returning false breaks the transfer off.
          if (stopped_.wait_for(lock, pause_, [this] { return stopping_; })) return false;
        }
        // The added 1 makes up for the division's remainder, so there are never more than pieces_
        // pieces: 1000 bytes in 16 pieces give 63 bytes each, 15 full ones and a last one of 55.
        const std::size_t piece = pieces_ > 1 ? clip_.size() / std::size_t(pieces_) + 1 : clip_.size();
        const std::size_t n = std::min(piece, clip_.size() - offset);
        return sink.write(clip_.data() + offset, n);
      });
    });
    // Binding happens here and not in the thread, so the port is known as soon as the constructor
    // returns and address() can be used.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // The flag is set under the lock so that a provider about to wait cannot miss it. Then the
  // server is stopped and its thread joined, all before the members the handlers use are
  // destroyed.
  ~FlvEdge() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool running() const { return server_.is_running(); }
  // The edge's address as the CDN's HTTP-DNS names it.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Has the form the CDN manager gives a play URL on this edge, so the test can compare it with a
  // player's contentURL as a whole.
  std::string playURL() const {
    return "http://" + address() + "/live/s7.flv?wsiphost=ipdbm&wsHost=" + std::string(kPullHost);
  }
  int requests() const { return requests_; }

 private:
  const std::string clip_;
  const int pieces_;
  const std::chrono::milliseconds pause_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Counted by the server's handlers and read by the test's thread.
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
};

}  // namespace

class PlayerStallSwitchTest : public ShellTest {
 protected:
  // Makes the clip once for the whole suite. The process id in the folder's name keeps runs side
  // by side apart. The clip has 4 s at 25 pictures a second, with a key frame each second.
  static void SetUpTestSuite() {
    folder_ = std::filesystem::temp_directory_path() / ("kwl-stall-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    int code = -1;
    runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -an -c:v libx264 "
               "-preset ultrafast -g 25 -bf 0 -pix_fmt yuv420p -f flv '" +
                   (folder_ / "clip.flv").string() + "'",
               &code, true);
    // The clip stays empty unless the command ended with 0, and code starts at -1 so that a
    // command that never ran does not pass for a success.
    if (code == 0) clip_ = readFile((folder_ / "clip.flv").string());
  }
  static void TearDownTestSuite() {
    // With an error code the removal does not throw when the folder cannot be deleted.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  void SetUp() override {
    ShellTest::SetUp();
    if (clip_.empty()) KWL_SKIP_WITHOUT_PEER("ffmpeg with libx264 is needed to make the test stream");
    storeSession();
    // One text serves both the read's reply and the opened model, so the read brings no new play
    // URL and causes no restart of its own.
    const std::string broadcast = Value{{"id", 7}, {"title", "b7"}, {"flv_play_url", kOrigin}, {"is_live", true},
                                        {"is_offline", false}, {"user", {{"id", 107}}}}
                                      .dump();
    server.route("/api/v4/readBroadcast",
                 FakeReply::json(R"({"meta": {}, "data": {"broadcast": )" + broadcast + R"(, "week_top_sponsors": []}})"));
    server.route("/api/v4/joinBroadcast", FakeReply::json(R"({"meta": {}, "data": {}})"));
    server.route("/api/v4/leaveBroadcast", FakeReply::json(R"({"meta": {}, "data": {}})"));
    server.route("/api/v4/getUserIP", FakeReply::json(R"({"meta": {}, "data": {"ip": "203.0.113.5"}})"));
    server.route("/api/v4/getPopularBroadcasts", FakeReply::json(R"({"meta": {}, "data": {"broadcasts": []}})"));
    broadcast_ = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(Value::parse(broadcast));
    KWLPlayerViewController::setMediaPlayerFactory([this](const std::string& url) {
      media::MediaPlayerOptions options;
      options.audioOutput = media::MediaAudioOutputKind::Null;
      // Well below the stalling edge's pause of 0.8 s, so a pause outlasts it once the player has
      // run out of data.
      options.stallSeconds = 0.2;
      auto player = std::make_shared<media::FFmpegMediaPlayer>(url, options);
      players.push_back(player);
      return std::shared_ptr<media::MediaPlayer>(player);
    });
  }

  // Also runs when SetUp ended early without a clip, hence the check for a screen. The list's
  // shares in the players are dropped before the wait for the engines to end, and the class-wide
  // settings are reset last.
  void TearDown() override {
    if (screen) screen->stopPlay();
    screen.reset();
    players.clear();
    EXPECT_TRUE(pumpUntil([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, 20s));
    KWLPlayerViewController::setMediaPlayerFactory(nullptr);
    KWLPlayerViewController::setCDNManager(nullptr);
    KWLNetworkUtil::setIPv6InterfaceNames({});
    ShellTest::TearDown();
  }

  static inline std::filesystem::path folder_;
  static inline std::string clip_;
  std::shared_ptr<KWLBroadcast> broadcast_;
  std::shared_ptr<KWLPlayerViewController> screen;
  std::vector<std::shared_ptr<media::FFmpegMediaPlayer>> players;
};

TEST_F(PlayerStallSwitchTest, TheFifthStallLeavesAndPlaysOnFromTheNextEdge) {
  // The first edge sends a quarter of a second at a time, then nothing for 0.8 s.
  FlvEdge stalling(clip_, 16, 800ms);
  // A single piece means the whole clip in one write, so the pause is never used.
  FlvEdge serving(clip_, 1, 0ms);
  ASSERT_TRUE(pumpUntil([&] { return stalling.running() && serving.running(); }));
  // The CDN's HTTP-DNS: the play look-up names the stalling edge, the refreshed pull list
  // the serving one.
  FakeApiServer dns;
  // The handler refers to both edges, which are declared before the DNS server and so outlive it.
  dns.route("/dns", [&](const FakeRequest& r) {
    return FakeReply::text(r.header("WS_RETIP_NUM").value_or("") == "1" ? stalling.address() + "\n"
                                                                         : serving.address() + "\n");
  });
  KWLNetworkUtil::setIPv6InterfaceNames({"kwl-absent0"});
  KWLChinaNetCenterManager cdn({dns.url("/dns"), "push.chinanetcenter.test", kPullHost});
  // The pull list has to be there before the screen opens, since the fifth stall takes the next
  // edge from it. Fetching is then stopped, so the list stays as it is for the rest of the test.
  cdn.fetchURLs();
  ASSERT_TRUE(pumpUntil([&] { return !cdn.pullIPs().empty(); }));
  cdn.stopFetchURLs();
  KWLPlayerViewController::setCDNManager(&cdn);

  screen = std::make_shared<KWLPlayerViewController>(broadcast_, 0);
  window->setRootViewController(screen);
  screen->loadViewIfNeeded();
  // The player is made only when the look-up has answered, so it has to be pumped for.
  ASSERT_TRUE(pumpUntil([&] { return !players.empty(); }));
  EXPECT_EQ(players[0]->contentURL(), stalling.playURL());

  // Four stalls show the loading view and count; the fifth switches to the next edge.
  ASSERT_TRUE(pumpUntil([&] { return players.size() >= 2; }, 30s)) << "stalls counted: " << screen->jamCount();
  // The screen's count includes the fifth stall, which the first player's statistics below do not:
  // they end at 4.
  EXPECT_EQ(screen->jamCount(), 5);
  EXPECT_TRUE(players[0]->isShutdown());
  EXPECT_EQ(players.size(), 2u);
  EXPECT_EQ(players[1]->contentURL(), serving.playURL());
  EXPECT_EQ(screen->mediaPlayerController(), players[1]);
  // The next edge's pictures reach the screen's player view.
  ASSERT_TRUE(pumpUntil([&] { return screen->playerView() && screen->playerView()->framesDrawn() > 0; }, 20s));
  // One request in all: the first player did not reconnect between its stalls, and the switch did
  // not go back to this edge.
  EXPECT_EQ(stalling.requests(), 1);
  EXPECT_GE(serving.requests(), 1);

  // The first player's statistics left the broadcast with its four stalls.
  ASSERT_TRUE(waitForRequests("/api/v4/leaveBroadcast", 1));
  const Value leave = foundation::parseJson(server.requestsTo("/api/v4/leaveBroadcast")[0].body).value_or(Value());
  EXPECT_EQ(leave["broadcast_id"], 7);
  // The leave names the edge's address that was really played, not the origin URL of the
  // broadcast.
  EXPECT_EQ(leave["play_url"], stalling.playURL());
  EXPECT_EQ(leave["stream_id"], "s7");
  EXPECT_EQ(leave["play_state"], 1);
  EXPECT_EQ(leave["buffering_count"], 4);
  // ... and joined again for the next edge.
  ASSERT_TRUE(waitForRequests("/api/v4/joinBroadcast", 2));
}

}  // namespace kwltest
