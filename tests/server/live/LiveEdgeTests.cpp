// An edge of the relay on 127.0.0.1 reading from an origin (the live service with nginx,
// ffmpeg publishing to it): its viewers decode the broadcast cleanly to its end while the
// origin sends it once for all of them, and a broadcast the origin does not serve is an
// error, not an empty stream.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <sstream>

#include "server/http/HttpFront.h"
#include "server/live/FlvRelay.h"
#include "server/live/LiveEdge.h"
#include "server/live/LiveService.h"
#include "tests/server/live/PeerProcess.h"
#include "tests/server/live/ViewerSwarm.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;

struct Decoded {
  int exitCode = -1;
  int frames = 0;
  std::string errors;
};

Decoded decodeWithFfmpeg(const std::string& url) {
  Decoded d;
  const std::string out = kwltest::runCommand(
      "timeout 60 ffmpeg -nostdin -v error -xerror -i '" + url + "' -map 0 -f framecrc -", &d.exitCode, true);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (std::isdigit(static_cast<unsigned char>(line[0]))) {
      ++d.frames;
    } else {
      d.errors += line + "\n";
    }
  }
  return d;
}

class LiveEdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    folder_ = std::filesystem::temp_directory_path() / ("kwl-live-edge-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const auto keep = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_ += line + "\n";
    };
    originPort_ = originFront_.bind("127.0.0.1", 0);
    ASSERT_GT(originPort_, 0);
    LiveServiceOptions options;
    options.dataDir = folder_.string();
    options.publicHttpOrigin = "http://127.0.0.1:" + std::to_string(originPort_);
    options.log = keep;
    options.recordLive = [this](const std::string& id) {
      std::lock_guard lock(mutex_);
      return stoppedInRecord_.count(id) == 0;
    };
    origin_ = std::make_unique<LiveService>(
        options, [](const std::string&, const std::string& key) { return key == "k"; }, [](const std::string&) {});
    origin_->mount(originFront_);
    ASSERT_TRUE(originFront_.start());
    std::string error;
    ASSERT_TRUE(origin_->start(&error)) << error;

    edgePort_ = edgeFront_.bind("127.0.0.1", 0);
    ASSERT_GT(edgePort_, 0);
    LiveEdgeOptions edgeOptions;
    edgeOptions.originUrl = options.publicHttpOrigin;
    edgeOptions.log = keep;
    edge_ = std::make_unique<LiveEdge>(edgeOptions);
    edge_->mount(edgeFront_);
    ASSERT_TRUE(edgeFront_.start());
    ASSERT_TRUE(edge_->start(&error)) << error;
  }
  void TearDown() override {
    if (edge_) edge_->stop();
    edgeFront_.stop();
    if (origin_) origin_->stop();
    originFront_.stop();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string edgeUrl(const std::string& id) const {
    return "http://127.0.0.1:" + std::to_string(edgePort_) + "/live/" + id + ".flv";
  }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  std::filesystem::path folder_;
  kwlserver::HttpFront originFront_, edgeFront_;
  int originPort_ = 0, edgePort_ = 0;
  std::unique_ptr<LiveService> origin_;
  std::unique_ptr<LiveEdge> edge_;
  std::mutex mutex_;
  std::string log_;
  std::set<std::string> stoppedInRecord_;
};

// The status of a GET of `path` (0 without an answer), reading at most the head.
int statusOf(int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(20, 0);
  int status = 0;
  client.Get(
      path.c_str(),
      [&](const httplib::Response& response) {
        status = response.status;
        return false;
      },
      [](const char*, std::size_t) { return false; });
  return status;
}

TEST_F(LiveEdgeTest, ViewersOfAnEdgeDecodeTheBroadcastWhileTheOriginSendsItOnce) {
  kwltest::ShellChild publisher(kwltest::ffmpegPublishCommand(origin_->pushUrl("103", "k"), 6, 25));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return origin_->broadcastStats("103").tagsRelayed > 0; }, 20s)) << log();

  auto first = std::async(std::launch::async, [&] { return decodeWithFfmpeg(edgeUrl("103")); });
  auto second = std::async(std::launch::async, [&] { return decodeWithFfmpeg(edgeUrl("103")); });
  // The edge takes its viewers before its own read of the origin has been answered: both counts are waited for.
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] { return edge_->viewers("103") == 2 && origin_->broadcastStats("103").viewers > 0; }, 10s))
      << log();
  // The edge is the origin's one viewer, however many watch the edge.
  EXPECT_EQ(origin_->broadcastStats("103").viewers, 1u);

  // When the publisher stops, the end reaches the edge's viewers through the origin.
  for (auto* decoded : {&first, &second}) {
    const Decoded d = decoded->get();
    EXPECT_EQ(d.exitCode, 0) << d.errors << log();
    EXPECT_GT(d.frames, 25) << "a second of pictures and sound at least";
    EXPECT_TRUE(d.errors.empty()) << d.errors;
  }
  EXPECT_TRUE(publisher.waitExit(20s));
  EXPECT_TRUE(kwltest::pumpUntil([&] { return edge_->viewers("103") == 0; }, 10s));
}

TEST_F(LiveEdgeTest, ABroadcastTheOriginDoesNotServeIsNotFoundOnTheEdge) {
  httplib::Client client("127.0.0.1", edgePort_);
  client.set_read_timeout(20, 0);
  struct Row {
    std::string path;
    const char* why;
  };
  for (const Row& row :
       {Row{"/live/404.flv", "not live on the origin"}, Row{"/live/bad%21.flv", "not a broadcast name"}}) {
    const auto res = client.Get(row.path);
    ASSERT_TRUE(res) << row.why;
    EXPECT_EQ(res->status, 404) << row.why;
    EXPECT_EQ(res->get_header_value("Content-Type").find("video"), std::string::npos) << row.why;
  }
  // An origin the edge cannot read from does not start.
  LiveEdge wrong(LiveEdgeOptions{"ftp://127.0.0.1/", 1u << 20, 1u << 20, 1, [](const std::string&) {}});
  std::string error;
  EXPECT_FALSE(wrong.start(&error));
  EXPECT_NE(error.find("neither http:// nor rtmp://"), std::string::npos) << error;
  EXPECT_EQ(LiveEdge::sourceUrl("rtmp://10.0.0.1:1935/live/", "7"), "rtmp://10.0.0.1:1935/live/7");
  EXPECT_EQ(LiveEdge::sourceUrl("http://10.0.0.1:8480", "7"), "http://10.0.0.1:8480/live/7.flv");
}

TEST_F(LiveEdgeTest, AViewerWhoComesAsTheLastOneLeavesWatchesOn) {
  kwltest::ShellChild publisher(kwltest::ffmpegPublishCommand(origin_->pushUrl("104", "k"), 30, 25));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return origin_->broadcastStats("104").tagsRelayed > 0; }, 20s)) << log();
  // Each viewer watches for a moment and hangs up; the next one asks at once. The relay the
  // last viewer leaves is stopping: the next viewer must get a reading relay, not its end.
  for (int viewer = 0; viewer < 8; ++viewer) {
    httplib::Client client("127.0.0.1", edgePort_);
    client.set_read_timeout(10, 0);
    const auto until = std::chrono::steady_clock::now() + 400ms;
    std::size_t bytes = 0;
    bool hungUp = false;
    client.Get("/live/104.flv", [&](const char*, std::size_t n) {
      bytes += n;
      hungUp = std::chrono::steady_clock::now() > until;
      return !hungUp;
    });
    EXPECT_TRUE(hungUp) << "viewer " << viewer << " had the stream end after " << bytes << " bytes\n" << log();
  }
}

TEST(FlvRelayWatchTest, TheLastWatcherStopsTheRelayAndAStoppingRelayTakesNoWatcher) {
  live::FlvRelay watched("http://127.0.0.1:9/live/1.flv", "watched", {}, {}, {});
  ASSERT_TRUE(watched.watch());
  ASSERT_TRUE(watched.watch());
  EXPECT_FALSE(watched.unwatch()) << "one watcher is left";
  EXPECT_TRUE(watched.unwatch()) << "the last watcher went";
  EXPECT_FALSE(watched.watch()) << "a viewer arriving now needs a new relay";

  // A relay its broadcast keeps (nobody watches it) reads on when viewers go.
  live::FlvRelay kept("http://127.0.0.1:9/live/2.flv", "kept", {}, {}, {});
  EXPECT_FALSE(kept.unwatch());
  EXPECT_TRUE(kept.watch());
}

}  // namespace

namespace {

// An edge ends its viewers when the origin's stream ends, whether it reads the origin's
// HTTP-FLV or its RTMP ingest (where nginx keeps a player of an ended stream waiting), and
// a new viewer then gets 404, not the stream's last pictures.
TEST_F(LiveEdgeTest, EdgesEndTheirViewersWhenTheOriginsStreamEndsWhicheverPortFeedsThem) {
  kwlserver::HttpFront rtmpFront;
  const int rtmpEdgePort = rtmpFront.bind("127.0.0.1", 0);
  ASSERT_GT(rtmpEdgePort, 0);
  LiveEdgeOptions options;
  options.originUrl = "rtmp://127.0.0.1:" + std::to_string(origin_->rtmpPort()) + "/live";
  options.log = [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    log_ += "rtmp edge: " + line + "\n";
  };
  LiveEdge rtmpEdge(options);
  rtmpEdge.mount(rtmpFront);
  ASSERT_TRUE(rtmpFront.start());
  std::string error;
  ASSERT_TRUE(rtmpEdge.start(&error)) << error;

  struct Row {
    const char* name;
    const char* id;
    std::function<void(const std::string& id)> end;
  } rows[] = {
      {"the origin ends the publication (a ban)", "105", [&](const std::string& id) { origin_->endPublication(id); }},
      {"the publisher quits", "106", [](const std::string&) {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const bool quits = std::string(row.id) == "106";
    kwltest::ShellChild publisher(kwltest::ffmpegPublishCommand(origin_->pushUrl(row.id, "k"), quits ? 6 : 60, 25));
    ASSERT_TRUE(kwltest::pumpUntil([&] { return origin_->broadcastStats(row.id).tagsRelayed > 0; }, 20s)) << log();
    const std::string path = "/live/" + std::string(row.id) + ".flv";
    kwltest::ViewerSwarm http(edgePort_, path), rtmp(rtmpEdgePort, path);
    ASSERT_EQ(http.add(1), 1u);
    ASSERT_EQ(rtmp.add(1), 1u);
    ASSERT_TRUE(kwltest::pumpUntil([&] { return http.bytes().at(0) > 10000 && rtmp.bytes().at(0) > 10000; }, 20s))
        << log();
    row.end(row.id);
    EXPECT_TRUE(kwltest::pumpUntil([&] { return http.closedByServer() == 1; }, 15s)) << "HTTP-fed edge\n" << log();
    EXPECT_TRUE(kwltest::pumpUntil([&] { return rtmp.closedByServer() == 1; }, 15s)) << "RTMP-fed edge\n" << log();
    EXPECT_EQ(statusOf(edgePort_, path), 404);
    EXPECT_EQ(statusOf(rtmpEdgePort, path), 404);
    publisher.kill();
  }
  rtmpEdge.stop();
  rtmpFront.stop();
}

// The relay serves nothing the record does not hold as live: a broadcast stopped in the
// record, however it was stopped, loses its publisher and its viewers, and new viewers get 404.
TEST_F(LiveEdgeTest, APublicationWhoseBroadcastIsNotLiveInTheRecordIsEnded) {
  kwltest::ShellChild publisher(kwltest::ffmpegPublishCommand(origin_->pushUrl("107", "k"), 60, 25) + " 2>/dev/null");
  ASSERT_TRUE(kwltest::pumpUntil([&] { return origin_->broadcastStats("107").tagsRelayed > 0; }, 20s)) << log();
  kwltest::ViewerSwarm viewer(originPort_, "/live/107.flv");
  ASSERT_EQ(viewer.add(1), 1u);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return viewer.bytes().at(0) > 10000; }, 20s)) << log();
  {
    std::lock_guard lock(mutex_);
    stoppedInRecord_.insert("107");
  }
  EXPECT_TRUE(kwltest::pumpUntil([&] { return viewer.closedByServer() == 1; }, 10s)) << log();
  EXPECT_TRUE(publisher.waitExit(10s)) << "the publisher still runs\n" << log();
  EXPECT_EQ(statusOf(originPort_, "/live/107.flv"), 404);
  EXPECT_NE(log().find("broadcast 107 is not live in the record"), std::string::npos) << log();
}

}  // namespace

// Each read an edge opens is a thread and a connection to its origin, held while the origin
// says nothing (an RTMP origin keeps a player of a broadcast that is not live waiting; here
// an origin that never answers): one address's viewers may have opened at most
// maxReadsOpenedPerAddress of them, and one more gets 503 at once; a viewer joining a read
// that is open, or from another address, is not counted against it.
TEST_F(LiveEdgeTest, OneAddressOpensABoundedNumberOfReadsOfTheOrigin) {
  kwlserver::HttpFront rtmpFront;
  const int port = rtmpFront.bind("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  LiveEdgeOptions options;
  // Takes connections (the kernel's backlog) and never answers them.
  const int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(mute, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(mute, 64), 0);
  ASSERT_EQ(::getsockname(mute, reinterpret_cast<sockaddr*>(&address), &length), 0);
  options.originUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  options.maxReadsOpenedPerAddress = 4;
  options.log = [this](const std::string& line) {
    std::lock_guard lock(mutex_);
    log_ += "rtmp edge: " + line + "\n";
  };
  LiveEdge edge(options);
  edge.mount(rtmpFront);
  ASSERT_TRUE(rtmpFront.start());
  std::string error;
  ASSERT_TRUE(edge.start(&error)) << error;
  // Four made-up broadcasts, each read opened by one viewer that waits; a second viewer of
  // the first joins its read.
  std::vector<std::unique_ptr<kwltest::ViewerSwarm>> waiting;
  for (const char* id : {"300001", "300002", "300003", "300004", "300001"}) {
    waiting.push_back(std::make_unique<kwltest::ViewerSwarm>(port, "/live/" + std::string(id) + ".flv"));
    ASSERT_EQ(waiting.back()->add(1), 1u);
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] { return edge.viewers("300004") == 1 && edge.viewers("300001") == 2; }, 10s))
      << log();
  EXPECT_EQ(statusOf(port, "/live/300005.flv"), 503) << "a fifth read from the same address";
  kwltest::ViewerSwarm other(port, "/live/300005.flv");
  ASSERT_EQ(other.add(1, true), 1u);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return edge.viewers("300005") == 1; }, 10s)) << "another address opens it";
  waiting.clear();
  edge.stop();
  rtmpFront.stop();
  ::close(mute);
}
