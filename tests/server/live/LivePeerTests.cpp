// The live service against real peers on 127.0.0.1: nginx with the RTMP module as its
// ingest, the project's own publisher and ffmpeg publishing to it, ffprobe and ffmpeg
// reading the HTTP-FLV relay, a viewer that stops reading, and viewers beyond their caps.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/http/HttpFront.h"
#include "server/live/LiveService.h"
#include "server/live/NginxProcess.h"
#include "streaming/publisher/Publisher.h"
#include "tests/server/live/PeerProcess.h"
#include "tests/server/live/ProjectPublisher.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/live/ViewerSwarm.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace {

using namespace std::chrono_literals;
using kwltest::ffmpegPublishCommand;
using kwltest::ShellChild;

std::string makeTempFolder() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/kwl-live-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// What ffmpeg made of a stream it decoded to frame checksums.
struct Decoded {
  int exitCode = -1;
  int frames = 0;
  std::string errors;
};

Decoded decodeWithFfmpeg(const std::string& url, const std::string& extra = "") {
  Decoded d;
  const std::string out = kwltest::runCommand(
      "timeout 60 ffmpeg -nostdin -v error -xerror -i '" + url + "' " + extra + " -map 0 -f framecrc -", &d.exitCode,
      true);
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

class LivePeer : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = makeTempFolder(); }

  void TearDown() override {
    if (service_) service_->stop();
    if (front_) front_->stop();
    service_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  void startService(const std::function<void(LiveServiceOptions&)>& tweak = {}) {
    kwlserver::HttpFrontOptions frontOptions;
    frontOptions.listenSocketOptions = listenSocketOptions_;
    if (frontTweak_) frontTweak_(frontOptions);
    front_ = std::make_unique<kwlserver::HttpFront>(frontOptions);
    httpPort_ = front_->bind("127.0.0.1", 0);
    ASSERT_GT(httpPort_, 0);
    LiveServiceOptions options;
    options.dataDir = folder_;
    options.publicHttpOrigin = "http://127.0.0.1:" + std::to_string(httpPort_);
    options.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_ += line + "\n";
    };
    if (tweak) tweak(options);
    service_ = std::make_unique<LiveService>(
        options,
        [this](const std::string& id, const std::string& key) {
          if (checkGate_) checkGate_(id);
          std::lock_guard lock(mutex_);
          checks_.push_back(id + ":" + key);
          const auto it = credentials_.find(id);
          return it != credentials_.end() && it->second == key;
        },
        [this](const std::string& id) {
          if (doneGate_) doneGate_();
          std::lock_guard lock(mutex_);
          done_.push_back(id);
        });
    service_->mount(*front_);
    if (frontRoutes_) frontRoutes_(*front_);
    ASSERT_TRUE(front_->start());
    std::string error;
    ASSERT_TRUE(service_->start(&error)) << error;
  }

  void allow(const std::string& id, const std::string& key) {
    std::lock_guard lock(mutex_);
    credentials_[id] = key;
  }
  std::vector<std::string> checks() {
    std::lock_guard lock(mutex_);
    return checks_;
  }
  std::vector<std::string> done() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  bool relaying(const std::string& id, std::uint64_t tags = 1) {
    return kwltest::pumpUntil([&] { return service_->broadcastStats(id).tagsRelayed >= tags; }, 20s);
  }

  std::string folder_;
  std::function<void(int fd)> listenSocketOptions_;
  std::unique_ptr<kwlserver::HttpFront> front_;
  int httpPort_ = 0;
  std::unique_ptr<LiveService> service_;
  std::mutex mutex_;
  std::map<std::string, std::string> credentials_;
  std::vector<std::string> checks_;
  std::vector<std::string> done_;
  std::string log_;
  // Runs in the publish-done handler before it is recorded (a handler held up by a busy
  // database); set before the service starts.
  std::function<void()> doneGate_;
  // Runs in the publish check before it answers (what happens meanwhile elsewhere); set
  // before the service starts.
  std::function<void(const std::string& id)> checkGate_;
  // The front's options and further routes (an API beside the live service); set before
  // the service starts.
  std::function<void(kwlserver::HttpFrontOptions&)> frontTweak_;
  std::function<void(kwlserver::HttpFront&)> frontRoutes_;
};

// A child that was stopped (SIGSTOP, or a debugger) still takes the stop's SIGTERM before
// its grace runs out, instead of being killed at its end: the server's stop stays short.
TEST(NginxProcessTest, AStoppedChildTakesItsSigtermAtOnce) {
  const std::string folder = makeTempFolder();
  const std::string output = folder + "/output.log";
  live::NginxProcess child;
  std::string error;
  ASSERT_TRUE(child.start("/bin/sh", {"-c", "trap 'echo took-term; exit 0' TERM; echo up; while :; do sleep 0.05; done"},
                          output, [&] {
                            std::ifstream in(output);
                            return std::string(std::istreambuf_iterator<char>(in), {}).find("up") != std::string::npos;
                          },
                          10s, &error, nullptr))
      << error;
  ASSERT_EQ(kill(child.pid(), SIGSTOP), 0);
  child.stop(30s);
  std::ifstream in(output);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("took-term"), std::string::npos)
      << "the stopped child was killed at the end of its grace";
  std::filesystem::remove_all(folder);
}

TEST_F(LivePeer, ProjectPublisherGoesLiveOnlyWithTheBroadcastsCredential) {
  startService();
  allow("101", "secret-101");

  // A wrong or missing credential: nginx drops the publisher.
  for (const std::string& url : {service_->pushUrl("101", "wrong"), service_->pushUrl("101")}) {
    publisher_create();
    EXPECT_EQ(publisher_connect(url.c_str()), 0) << url;
    publisher_close();
  }
  EXPECT_EQ(checks(), (std::vector<std::string>{"101:wrong"})) << "a publish without a key is refused before the check";
  EXPECT_FALSE(service_->isLive("101"));

  kwltest::ProjectPublisher publisher;
  ASSERT_TRUE(publisher.start(service_->pushUrl("101", "secret-101"), 320, 240, 15, 400000)) << log();
  ASSERT_TRUE(relaying("101", 40)) << log();
  EXPECT_TRUE(service_->isLive("101"));

  // The credential cannot be used by a second publisher while the broadcast is live.
  int code = 0;
  kwltest::runCommand("timeout 30 " + ffmpegPublishCommand(service_->pushUrl("101", "secret-101"), 2, 25), &code);
  EXPECT_NE(code, 0);
  EXPECT_NE(log().find("broadcast 101 refused: it is already being published"), std::string::npos) << log();

  const auto probe = kwltest::ffprobe(service_->flvPlayUrl("101"));
  ASSERT_TRUE(probe.has_value()) << log();
  const auto* video = probe->stream("video");
  const auto* audio = probe->stream("audio");
  ASSERT_TRUE(video && audio);
  EXPECT_EQ(video->codecName, "h264");
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 240);
  EXPECT_EQ(audio->codecName, "aac");
  EXPECT_EQ(audio->sampleRate, 44100);

  publisher.stop();
  EXPECT_TRUE(kwltest::pumpUntil([&] { return done() == std::vector<std::string>{"101"}; }, 10s)) << log();
  EXPECT_FALSE(service_->isLive("101"));
  EXPECT_EQ(log().find("secret-101"), std::string::npos) << "credentials stay out of the log";
}

TEST_F(LivePeer, TwoViewersAtOnceDecodeTheRelayCleanlyToTheEndOfTheStream) {
  startService();
  allow("102", "k102");
  ShellChild publisher(ffmpegPublishCommand(service_->pushUrl("102", "k102"), 5, 25));
  ASSERT_TRUE(relaying("102")) << log();

  const std::string url = service_->flvPlayUrl("102");
  auto first = std::async(std::launch::async, [&] { return decodeWithFfmpeg(url); });
  auto second = std::async(std::launch::async, [&] { return decodeWithFfmpeg(url); });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return service_->broadcastStats("102").viewers == 2; }, 10s));
  // Both end by themselves when the publisher stops: the relay ends their streams.
  ASSERT_EQ(first.wait_for(70s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(70s), std::future_status::ready);
  for (const Decoded& d : {first.get(), second.get()}) {
    EXPECT_EQ(d.exitCode, 0) << d.errors;
    EXPECT_EQ(d.errors, "");
    EXPECT_GT(d.frames, 2 * 25) << "seconds of pictures and sound";
  }
  int code = -1;
  EXPECT_TRUE(publisher.waitExit(10s, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return done() == std::vector<std::string>{"102"}; }, 10s)) << log();
}

// Viewers are capped per address and in all: one beyond gets 503 at once and holds no
// descriptor, and a viewer that leaves gives its place back.
TEST_F(LivePeer, ViewersBeyondTheirAddresssCapOrTheCapOfAllAreRefused) {
  startService([](LiveServiceOptions& o) {
    o.maxViewers = 3;
    o.maxViewersPerAddress = 2;
  });
  allow("106", "k106");
  ShellChild publisher(ffmpegPublishCommand(service_->pushUrl("106", "k106"), 60, 25));
  ASSERT_TRUE(relaying("106")) << log();
  std::vector<int> sockets;
  // A viewer from `from`: its socket and the status line it got ("HTTP/1.1 200").
  const auto view = [&](const char* from) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockets.push_back(fd);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(static_cast<std::uint16_t>(httpPort_));
    std::string got;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      return std::make_pair(fd, got);
    }
    const std::string ask = "GET /live/106.flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    kwltest::pumpUntil(
        [&] {
          char buffer[256];
          const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
          return got.size() >= 12 || n == 0;
        },
        10s);
    return std::make_pair(fd, got.substr(0, 12));
  };
  const struct {
    const char* from;
    const char* status;
  } rows[] = {
      {"127.0.0.1", "HTTP/1.1 200"}, {"127.0.0.1", "HTTP/1.1 200"},
      {"127.0.0.1", "HTTP/1.1 503"},  // its address's cap
      {"127.0.0.2", "HTTP/1.1 200"},
      {"127.0.0.3", "HTTP/1.1 503"},  // the cap of all
  };
  std::vector<int> taken;
  for (const auto& r : rows) {
    const auto [fd, status] = view(r.from);
    EXPECT_EQ(status, r.status) << r.from;
    if (status == "HTTP/1.1 200") taken.push_back(fd);
  }
  EXPECT_EQ(service_->broadcastStats("106").viewers, 3u);
  // One leaves: another address's viewer is taken once the relay has let it go.
  ASSERT_FALSE(taken.empty());
  shutdown(taken.front(), SHUT_RDWR);
  std::string status;
  EXPECT_TRUE(kwltest::pumpUntil([&] { return (status = view("127.0.0.3").second) == "HTTP/1.1 200"; }, 10s))
      << status;
  for (int fd : sockets) close(fd);
}

TEST_F(LivePeer, ViewerJoiningMidStreamStartsOnAKeyFrame) {
  startService();
  allow("103", "k103");
  ShellChild publisher(ffmpegPublishCommand(service_->pushUrl("103", "k103"), 20, 50));  // a key frame every 2 s
  // About three seconds in (some 70 tags a second).
  ASSERT_TRUE(relaying("103", 200)) << log();

  const std::string url = service_->flvPlayUrl("103");
  int code = -1;
  const std::string packets = kwltest::runCommand(
      "timeout 30 ffprobe -v error -select_streams v -show_entries packet=pts_time,flags -of csv=p=0 "
      "-read_intervals %+#3 '" + url + "'",
      &code);
  ASSERT_EQ(code, 0);
  std::istringstream lines(packets);
  std::string firstPacket;
  std::getline(lines, firstPacket);
  ASSERT_FALSE(firstPacket.empty());
  EXPECT_EQ(firstPacket.substr(firstPacket.find(',') + 1, 1), "K") << packets;
  EXPECT_GE(std::stod(firstPacket), 1.9) << "the cached group, not the start of the stream: " << packets;

  const Decoded d = decodeWithFfmpeg(url, "-t 2");
  EXPECT_EQ(d.exitCode, 0) << d.errors;
  EXPECT_EQ(d.errors, "") << "no picture refers to one the viewer never had";
  EXPECT_GT(d.frames, 25);
}

TEST_F(LivePeer, ViewerThatCannotKeepUpIsDroppedAndMemoryStaysBounded) {
  constexpr std::size_t kBound = 1u << 20;
  // Small socket buffers (accepted sockets inherit them), so that a viewer that does not
  // read backs up into the relay soon.
  listenSocketOptions_ = [](int fd) {
    int small = 16 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  };
  startService([](LiveServiceOptions& o) {
    o.gopCacheBytes = kBound;
    o.viewerLagBytes = kBound;
  });
  allow("104", "k104");
  ShellChild publisher(ffmpegPublishCommand(service_->pushUrl("104", "k104"), 30, 25, "3M"));
  ASSERT_TRUE(relaying("104")) << log();

  const int slow = socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  setsockopt(slow, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(httpPort_));
  ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string request = "GET /live/104.flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(send(slow, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

  auto healthy = std::async(std::launch::async, [&] { return decodeWithFfmpeg(service_->flvPlayUrl("104"), "-t 6"); });
  ASSERT_TRUE(kwltest::pumpUntil([&] { return service_->broadcastStats("104").viewersDropped == 1; }, 30s)) << log();
  const auto stats = service_->broadcastStats("104");
  EXPECT_LE(stats.peakBufferedBytes, kBound + 256 * 1024) << "the bound and one picture at most";

  // The server ends the slow viewer's response without its last chunk.
  timeval wait{1, 0};
  setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string tail;
  bool closed = false;
  kwltest::pumpUntil(
      [&] {
        char buf[65536];
        const ssize_t n = recv(slow, buf, sizeof buf, 0);
        if (n > 0) tail.append(buf, static_cast<std::size_t>(n)).erase(0, tail.size() > 16 ? tail.size() - 16 : 0);
        closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        return closed;
      },
      30s);
  close(slow);
  EXPECT_TRUE(closed);
  EXPECT_EQ(tail.find("\r\n0\r\n\r\n"), std::string::npos);

  ASSERT_EQ(healthy.wait_for(70s), std::future_status::ready);
  const Decoded d = healthy.get();
  EXPECT_EQ(d.exitCode, 0) << d.errors;
  EXPECT_EQ(d.errors, "") << "a viewer that keeps up is not disturbed";
  EXPECT_EQ(service_->broadcastStats("104").viewersDropped, 1u);
}

// A viewer sends nothing after its request: one that keeps sending is let go, and cannot
// hold the writer that serves the others.
TEST_F(LivePeer, AViewerThatKeepsSendingIsLetGoWhileOthersWatchOn) {
  startService();
  allow("108", "k108");
  ShellChild publisher(ffmpegPublishCommand(service_->pushUrl("108", "k108"), 60, 25));
  ASSERT_TRUE(relaying("108")) << log();
  kwltest::ViewerSwarm watcher(httpPort_, "/live/108.flv");
  ASSERT_EQ(watcher.add(1), 1u);

  const int sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(httpPort_));
  ASSERT_EQ(connect(sender, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const std::string request = "GET /live/108.flv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(send(sender, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  timeval wait{1, 0};
  setsockopt(sender, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  const std::vector<char> junk(64 * 1024, 'x');
  long sent = 0;
  bool refused = false;
  kwltest::pumpUntil(
      [&] {
        const ssize_t n = send(sender, junk.data(), junk.size(), MSG_NOSIGNAL);
        if (n > 0) sent += n;
        refused = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        return refused;
      },
      10s);
  close(sender);
  EXPECT_TRUE(refused) << "the relay still takes what the viewer sends after " << sent << " bytes";
  const long before = watcher.bytes().at(0);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return watcher.bytes().at(0) > before + 10000; }, 10s));
  EXPECT_EQ(watcher.closedByServer(), 0u);
}

TEST_F(LivePeer, BadCallbacksAndRequestsGetAnAnswerNotACrash) {
  startService();
  allow("105", "k105");
  const std::string hook =
      service_->publishCallbackUrl().substr(("http://127.0.0.1:" + std::to_string(httpPort_)).size());
  const std::string hooks = hook.substr(0, hook.rfind('/') + 1);
  httplib::Client client("127.0.0.1", httpPort_);
  struct Row {
    const char* method;
    std::string path;
    std::string body;
    int status;
    bool liveAfter;
  } rows[] = {
      {"POST", "/live/hooks/0000/publish", "app=live&name=105&key=k105", 403, false},
      {"POST", hooks + "publish", "", 403, false},
      {"POST", hooks + "publish", std::string("\x00\xff\x01=&&=\x80", 8), 403, false},
      {"POST", hooks + "publish", "app=other&name=105&key=k105", 403, false},
      {"POST", hooks + "publish", "app=live&name=..%2F105&key=k105", 403, false},
      {"POST", hooks + "publish", "app=live&name=105", 403, false},
      {"POST", hooks + "publish", "app=live&name=105&key=k106", 403, false},
      {"POST", hooks + "publish_done", "app=live&name=105", 200, false},
      {"POST", hooks + "record_done", "app=live&name=105", 404, false},
      {"GET", "/live/105.flv", "", 404, false},
      {"GET", "/live/.flv", "", 404, false},
      {"GET", "/live/%2E%2E%2F105.flv", "", 404, false},
      {"GET", "/live/" + std::string(65, '1') + ".flv", "", 404, false},
      // Let in by the callback, the broadcast ends only with its own publisher's end.
      {"POST", hooks + "publish", "app=live&name=105&key=k105&clientid=7", 200, true},
      // The relay takes viewers with GET; anything else of a live broadcast is told to retry.
      {"HEAD", "/live/105.flv", "", 503, true},
      {"POST", hooks + "publish", "app=live&name=105&key=k105&clientid=8", 403, true},
      {"POST", hooks + "publish_done", "app=live&name=105&clientid=8", 200, true},
      {"POST", hooks + "publish_done", "app=live&name=105&clientid=7", 200, false},
  };
  for (const auto& r : rows) {
    const std::string method = r.method;
    const auto res = method == "GET"    ? client.Get(r.path.c_str())
                     : method == "HEAD" ? client.Head(r.path.c_str())
                                        : client.Post(r.path.c_str(), r.body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << r.method << " " << r.path << " " << r.body;
    EXPECT_EQ(res->status, r.status) << r.method << " " << r.path << " " << r.body;
    EXPECT_EQ(service_->isLive("105"), r.liveAfter) << r.path << " " << r.body;
  }
  EXPECT_TRUE(kwltest::pumpUntil([&] { return done() == std::vector<std::string>{"105"}; }, 10s));
  EXPECT_EQ(done(), (std::vector<std::string>{"105"}));
  EXPECT_TRUE(service_->isRunning());
}

// A publisher let in by the callback that gave up before nginx answered it (a slow
// callback past the publisher's time-out) never publishes, and nginx never says it is done:
// its broadcast must not refuse the broadcaster's next try for good.
TEST_F(LivePeer, PublisherLetInThatNeverSendsGivesWayToTheNextOne) {
  startService();
  allow("106", "k106");
  const std::string hook = service_->publishCallbackUrl().substr(("http://127.0.0.1:" + std::to_string(httpPort_)).size());
  httplib::Client client("127.0.0.1", httpPort_);
  const auto let = client.Post(hook.c_str(), "app=live&name=106&key=k106&clientid=3", "application/x-www-form-urlencoded");
  ASSERT_TRUE(let);
  ASSERT_EQ(let->status, 200);
  ASSERT_TRUE(service_->isLive("106"));

  // The broadcaster tries again on every frame; a moment later its stream is relayed.
  kwltest::ProjectPublisher publisher;
  publisher.start(service_->pushUrl("106", "k106"), 320, 240, 15, 400000);
  ASSERT_TRUE(relaying("106", 20)) << log();
  EXPECT_NE(log().find("broadcast 106: the publisher let in before never sent its stream"), std::string::npos) << log();
  EXPECT_TRUE(kwltest::pumpUntil([&] { return !done().empty(); }, 10s));
  EXPECT_EQ(done(), (std::vector<std::string>{"106"})) << "the silent publisher's end is told once";
  const auto probe = kwltest::ffprobe(service_->flvPlayUrl("106"));
  ASSERT_TRUE(probe.has_value()) << log();
  EXPECT_TRUE(probe->stream("video"));

  // A live publisher is not displaced: a second one with the same credential is refused.
  int code = 0;
  kwltest::runCommand("timeout 30 " + ffmpegPublishCommand(service_->pushUrl("106", "k106"), 2, 25), &code);
  EXPECT_NE(code, 0);
  EXPECT_TRUE(relaying("106", service_->broadcastStats("106").tagsRelayed + 20)) << log();
  publisher.stop();
  EXPECT_TRUE(kwltest::pumpUntil([&] { return done() == std::vector<std::string>{"106", "106"}; }, 10s)) << log();
}

// A publication ended from this side refuses its broadcast's publishers for a while whatever
// the check says: one whose check ran across the end (it read the broadcast before it
// stopped), and one that comes later.
TEST_F(LivePeer, APublicationEndedHereRefusesPublishersWhoseCheckStillAccepts) {
  checkGate_ = [this](const std::string& id) {
    if (id == "107") {
      EXPECT_TRUE(service_->endPublication(id)) << "nginx was told";
    }
  };
  startService();
  allow("107", "k107");
  allow("108", "k108");
  EXPECT_TRUE(service_->endPublication("108"));
  const std::string hook = service_->publishCallbackUrl().substr(("http://127.0.0.1:" + std::to_string(httpPort_)).size());
  httplib::Client client("127.0.0.1", httpPort_);
  for (const std::string id : {"107", "108"}) {
    SCOPED_TRACE(id);
    const auto answer = client.Post(hook.c_str(), "app=live&name=" + id + "&key=k" + id + "&clientid=4",
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403);
    EXPECT_FALSE(service_->isLive(id));
    EXPECT_NE(log().find("publish of broadcast " + id + " refused: its publication was ended"), std::string::npos)
        << log();
  }
  EXPECT_EQ(checks(), (std::vector<std::string>{"107:k107", "108:k108"})) << "the check passed both";
}

// nginx's checks wait for their answers with the publisher, which gives up after a few
// seconds: they are answered while every API worker is taken by slow requests and while
// the handler that records the end is held up (a busy database), and what they start is
// recorded afterwards in the order it happened.
TEST_F(LivePeer, CallbacksAreAnsweredWhileEveryApiWorkerIsBusyAndRecordedInOrderAfter) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  int slowRunning = 0;
  std::vector<std::string> recorded;
  const auto waitForGate = [&] {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
  };
  std::vector<std::future<int>> slow;
  // However the test ends, the held requests and handler are let go.
  const std::shared_ptr<void> release(nullptr, [&](void*) {
    {
      std::lock_guard lock(gate);
      open = true;
    }
    opened.notify_all();
  });
  frontTweak_ = [](kwlserver::HttpFrontOptions& o) {
    o.workers = 2;
    o.queuedRequests = 8;
  };
  frontRoutes_ = [&](kwlserver::HttpFront& front) {
    front.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(gate);
        ++slowRunning;
      }
      opened.notify_all();
      waitForGate();
      res.set_content("done", "text/plain");
    });
  };
  doneGate_ = [&] {
    waitForGate();
    std::lock_guard lock(gate);
    recorded.push_back("done");
  };
  startService([&](LiveServiceOptions& o) {
    o.publishAccepted = [&](const std::string& id) {
      std::lock_guard lock(gate);
      recorded.push_back("accepted " + id);
    };
  });
  allow("108", "k108");
  const std::string hook = service_->publishCallbackUrl().substr(("http://127.0.0.1:" + std::to_string(httpPort_)).size());
  const std::string hooks = hook.substr(0, hook.rfind('/') + 1);

  // Both workers and part of the queue behind them are taken by requests that wait.
  for (int i = 0; i < 4; ++i) {
    slow.push_back(std::async(std::launch::async, [port = httpPort_] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(60, 0);
      const auto res = c.Get("/slow");
      return res ? res->status : 0;
    }));
  }
  {
    std::unique_lock lock(gate);
    ASSERT_TRUE(opened.wait_for(lock, 10s, [&] { return slowRunning == 2; }));
  }

  httplib::Client client("127.0.0.1", httpPort_);
  client.set_read_timeout(10, 0);  // a bound: on a shared queue the answer would wait for the gate
  const struct {
    std::string path, body;
    bool liveAfter;
  } rows[] = {
      {hooks + "publish", "app=live&name=108&key=k108&clientid=4", true},
      {hooks + "publish", "app=live&name=108&key=k108&clientid=5", true},  // refused: one publisher
      {hooks + "publish_done", "app=live&name=108&clientid=4", false},
      {hooks + "publish", "app=live&name=108&key=k108&clientid=6", true},
  };
  const int statuses[] = {200, 403, 200, 200};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto res = client.Post(rows[i].path.c_str(), rows[i].body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << "no answer to " << rows[i].body << " while the workers are busy";
    EXPECT_EQ(res->status, statuses[i]) << rows[i].body;
    EXPECT_EQ(service_->isLive("108"), rows[i].liveAfter) << rows[i].body;
  }
  // The first publisher's start is recorded on the service's own thread, after its answer.
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        std::lock_guard lock(gate);
        return !recorded.empty();
      },
      10s));
  {
    std::lock_guard lock(gate);
    EXPECT_EQ(slowRunning, 2) << "the slow requests still hold the workers";
    EXPECT_EQ(recorded, (std::vector<std::string>{"accepted 108"})) << "the end waits for its handler";
    open = true;
  }
  opened.notify_all();
  for (auto& f : slow) EXPECT_EQ(f.get(), 200);
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        std::lock_guard lock(gate);
        return recorded.size() == 3;
      },
      10s));
  std::lock_guard lock(gate);
  EXPECT_EQ(recorded, (std::vector<std::string>{"accepted 108", "done", "accepted 108"}))
      << "the second publisher's start is recorded after the first one's end";
}

// A service on its own, for start-up errors and the end of nginx.
// nginx killed outright (as a crash would): the broadcasts it carried are over, and nginx
// comes back on the same port, so the publisher's next try goes live again.
TEST_F(LivePeer, NginxKilledComesBackOnTheSamePortAndThePublisherGoesLiveAgain) {
  startService();
  allow("101", "secret-101");
  const int port = service_->rtmpPort();
  {
    kwltest::ProjectPublisher publisher;
    ASSERT_TRUE(publisher.start(service_->pushUrl("101", "secret-101"), 320, 240, 15, 400000)) << log();
    ASSERT_TRUE(relaying("101", 20)) << log();
    std::ifstream pidFile(folder_ + "/nginx/nginx.pid");
    pid_t master = 0;
    pidFile >> master;
    ASSERT_GT(master, 0);
    kill(master, SIGKILL);
    EXPECT_TRUE(kwltest::pumpUntil([&] { return done() == std::vector<std::string>{"101"}; }, 10s)) << log();
    EXPECT_FALSE(service_->isLive("101"));
    publisher.stop();
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] { return service_->isRunning() && accepts(port); }, 20s)) << log();
  EXPECT_EQ(service_->rtmpPort(), port);
  kwltest::ProjectPublisher again;
  ASSERT_TRUE(again.start(service_->pushUrl("101", "secret-101"), 320, 240, 15, 400000)) << log();
  EXPECT_TRUE(relaying("101", 20)) << log();
  again.stop();
  service_->stop();
  EXPECT_FALSE(accepts(port)) << "a stop after the restart ends the new nginx";
}

// An nginx that ends again right after each start is still brought back every time, on
// the same port (the pauses between the tries grow, they never give up).
TEST_F(LivePeer, NginxEndingAgainAndAgainComesBackEachTime) {
  startService();
  const int port = service_->rtmpPort();
  pid_t previous = 0;
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(kwltest::pumpUntil([&] { return service_->isRunning() && accepts(port); }, 20s))
        << "round " << round << "\n" << log();
    // The new nginx writes its pid file just after it listens.
    pid_t master = 0;
    ASSERT_TRUE(kwltest::pumpUntil(
        [&] {
          std::ifstream pidFile(folder_ + "/nginx/nginx.pid");
          master = 0;
          pidFile >> master;
          return master > 0 && master != previous;
        },
        10s));
    previous = master;
    kill(master, SIGKILL);
    ASSERT_TRUE(kwltest::pumpUntil(
        [&] {
          std::size_t ends = 0;
          for (std::size_t at = log().find("nginx ended unexpectedly"); at != std::string::npos;
               at = log().find("nginx ended unexpectedly", at + 1)) {
            ++ends;
          }
          return ends == static_cast<std::size_t>(round);
        },
        10s))
        << log();
  }
  EXPECT_TRUE(kwltest::pumpUntil([&] { return service_->isRunning() && accepts(port); }, 20s)) << log();
  EXPECT_EQ(service_->rtmpPort(), port);
}

// The pause before each try to bring nginx back: none after a steady run, then growing to
// a bound.
TEST(NginxRestartPause, NoneFirstThenGrowingToABound) {
  const std::vector<std::pair<int, long>> cases = {{0, 0}, {1, 250}, {2, 500}, {3, 1000}, {4, 2000},
                                                   {5, 4000}, {6, 4000}, {100, 4000}, {-1, 0}};
  for (const auto& [tries, ms] : cases) {
    EXPECT_EQ(live::nginxRestartPause(tries).count(), ms) << tries << " tries before";
  }
}

// The end of the broadcasts nginx carried is told to a handler that may wait (on a busy
// database): nginx is back for the publishers meanwhile.
TEST_F(LivePeer, NginxComesBackWhileTheEndedBroadcastsHandlerWaits) {
  std::mutex gate;
  std::condition_variable opened;
  bool open = false;
  doneGate_ = [&] {
    std::unique_lock lock(gate);
    opened.wait(lock, [&] { return open; });
  };
  startService();
  allow("107", "k107");
  const int port = service_->rtmpPort();
  ShellChild publisher(ffmpegPublishCommand(service_->pushUrl("107", "k107"), 30, 25));
  ASSERT_TRUE(relaying("107")) << log();
  std::ifstream pidFile(folder_ + "/nginx/nginx.pid");
  pid_t master = 0;
  pidFile >> master;
  ASSERT_GT(master, 0);
  kill(master, SIGKILL);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return log().find("nginx ended unexpectedly") != std::string::npos; }, 10s));
  EXPECT_TRUE(kwltest::pumpUntil([&] { return service_->isRunning() && accepts(port); }, 20s))
      << "nginx waited for the handler\n" << log();
  EXPECT_TRUE(done().empty());
  {
    std::lock_guard lock(gate);
    open = true;
  }
  opened.notify_all();
  EXPECT_TRUE(kwltest::pumpUntil([&] { return done() == std::vector<std::string>{"107"}; }, 10s)) << log();
}

class LiveServiceLifecycle : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = makeTempFolder(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  LiveServiceOptions options() {
    LiveServiceOptions o;
    o.dataDir = folder_;
    o.publicHttpOrigin = "http://127.0.0.1:9";
    o.log = [](const std::string&) {};
    return o;
  }
  std::string folder_;
};

TEST_F(LiveServiceLifecycle, StartFailsWithAClearError) {
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&a), &length), 0);
  struct Row {
    const char* name;
    std::function<void(LiveServiceOptions&)> tweak;
    const char* error;
  } rows[] = {
      {"port taken", [&](LiveServiceOptions& o) { o.rtmpPort = ntohs(a.sin_port); }, "Address already in use"},
      {"no module", [](LiveServiceOptions& o) { o.rtmpModulePath = "/nonexistent/ngx_rtmp_module.so"; }, "RTMP module"},
      {"no stream module", [](LiveServiceOptions& o) { o.streamModulePath = "/nonexistent/ngx_stream_module.so"; },
       "libnginx-mod-stream"},
      {"no nginx", [](LiveServiceOptions& o) { o.nginxPath = "/nonexistent/nginx"; }, "nginx not found"},
      {"no origin", [](LiveServiceOptions& o) { o.publicHttpOrigin.clear(); }, "callback origin"},
      {"host name", [](LiveServiceOptions& o) { o.bindHost = "localhost"; }, "not an IPv4 address"},
      {"no folder", [](LiveServiceOptions& o) { o.dataDir.clear(); }, "no data folder"},
  };
  for (const auto& r : rows) {
    auto o = options();
    r.tweak(o);
    LiveService service(o, {}, {});
    std::string error;
    EXPECT_FALSE(service.start(&error)) << r.name;
    EXPECT_NE(error.find(r.error), std::string::npos) << r.name << ": " << error;
    EXPECT_FALSE(service.isRunning());
  }
  close(taken);
}

TEST_F(LiveServiceLifecycle, NginxEndsWithStopWithTheServiceAndWithAKilledProcess) {
  int port = 0;
  {
    LiveService service(options(), {}, {});
    std::string error;
    ASSERT_TRUE(service.start(&error)) << error;
    port = service.rtmpPort();
    EXPECT_TRUE(accepts(port));
    service.stop();
    EXPECT_FALSE(accepts(port));
    ASSERT_TRUE(service.start(&error)) << error;
    port = service.rtmpPort();
    EXPECT_TRUE(accepts(port));
  }
  EXPECT_FALSE(accepts(port)) << "the destructor stops nginx";

  // A process killed outright takes its nginx with it.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    LiveService service(options(), {}, {});
    const int childPort = service.start(nullptr) ? service.rtmpPort() : 0;
    (void)!write(pipeFds[1], &childPort, sizeof childPort);
    for (;;) pause();
  }
  close(pipeFds[1]);
  int childPort = 0;
  ASSERT_EQ(read(pipeFds[0], &childPort, sizeof childPort), static_cast<ssize_t>(sizeof childPort));
  close(pipeFds[0]);
  ASSERT_GT(childPort, 0);
  EXPECT_TRUE(accepts(childPort));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return !accepts(childPort); }, 5s));
}

// A free port on 127.0.0.1, as the kernel gives one for port 0.
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// nginx writes an alert for each connection past its worker_connections: a client holding
// them and connecting again and again wrote about 300 KB a second to its error log, without
// end. The log is turned past its bound while nginx runs, and the two files stay near it.
TEST(NginxProcessTest, AnErrorLogFloodedWithRefusedConnectionsStaysWithinItsBound) {
  if (!std::filesystem::exists("/usr/sbin/nginx") || !std::filesystem::exists("/usr/lib/nginx/modules/ngx_rtmp_module.so")) {
    KWL_SKIP_WITHOUT_PEER("nginx with its RTMP module");
  }
  const std::string folder = makeTempFolder();
  const int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::string log = folder + "/error.log";
  // The ingest's own kind of server: unlike nginx's HTTP, RTMP reuses no idle connection.
  std::ofstream(folder + "/nginx.conf") << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\ndaemon off;\n"
                                         << "master_process off;\nworker_processes 1;\npid " << folder
                                         << "/nginx.pid;\nerror_log " << log
                                         << " warn;\nevents { worker_connections 16; }\nrtmp { server { listen 127.0.0.1:"
                                         << port << "; application live { live on; } } }\n";
  constexpr std::int64_t kBound = 64 << 10;
  live::NginxProcess nginx;
  nginx.setLogBound(kBound);
  std::string error;
  ASSERT_TRUE(nginx.start("/usr/sbin/nginx", {"-p", folder + "/", "-c", folder + "/nginx.conf", "-e", log},
                          folder + "/output.log", [&] { return accepts(port); }, 10s, &error, nullptr))
      << error;
  std::vector<int> held;
  for (int i = 0; i < 32; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    held.push_back(fd);
  }
  const auto logBytes = [&](const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? std::int64_t{0} : static_cast<std::int64_t>(size);
  };
  // Four times the bound in all, a quarter of it at a time, each time until the log is back
  // within its bound.
  std::int64_t written = 0;
  while (written < 4 * kBound) {
    const std::int64_t before = logBytes(log);
    int tries = 0;
    while (logBytes(log) < before + kBound / 4 && logBytes(log) >= before && tries < 100000) {
      accepts(port);
      ++tries;
    }
    ASSERT_LT(tries, 100000) << "nginx wrote no alerts";
    written += kBound / 4;
    ASSERT_TRUE(kwltest::pumpUntil([&] { return logBytes(log) <= kBound; }, 10s))
        << "the error log holds " << logBytes(log) << " bytes after " << written << " written";
  }
  for (int fd : held) close(fd);
  EXPECT_GT(logBytes(log + ".1"), 0);
  EXPECT_LE(logBytes(log + ".1"), 2 * kBound);
  EXPECT_FALSE(std::filesystem::exists(log + ".1.part"));
  EXPECT_TRUE(nginx.running());
  nginx.stop();
  std::filesystem::remove_all(folder);
}

// Another program takes one of nginx's ports between the service's choice and nginx's bind:
// here nginx's stand-in takes the port (a socket that nginx then holds without knowing) and
// becomes nginx, once. A port the service chose is chosen again; a port the configuration
// names fails the start with a reason that names it.
TEST_F(LiveServiceLifecycle, APortTakenBeforeNginxBindsItIsChosenAgain) {
  const std::string nginx = LiveServiceOptions().nginxPath;
  if (!std::filesystem::exists(nginx) || !std::filesystem::exists("/usr/bin/python3")) {
    GTEST_SKIP() << "needs nginx and python3";
  }
  struct Row {
    const char* name;
    int listen;  // which listen line of the configuration the stand-in takes: 0 RTMP, 1 control
    bool configured;
    bool starts;
  } rows[] = {
      {"the control port", 1, false, true},
      {"a chosen RTMP port", 0, false, true},
      {"the configured RTMP port", 0, true, false},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string folder = folder_ + "/" + std::to_string(++n);
    std::filesystem::create_directories(folder);
    const std::string standIn = folder + "/nginx-taking-a-port";
    std::ofstream(standIn) << "#!/usr/bin/python3\n"
                              "import os, re, socket, sys\n"
                              "args = sys.argv[1:]\n"
                              "conf = args[args.index('-c') + 1]\n"
                              "marker = conf + '.taken'\n"
                              "if not os.path.exists(marker):\n"
                              "    host, port = re.findall(r'listen ([0-9.]+):([0-9]+);', open(conf).read())["
                           << r.listen
                           << "]\n"
                              "    held = socket.socket()\n"
                              "    held.bind((host, int(port)))\n"
                              "    held.listen(1)\n"
                              "    held.set_inheritable(True)\n"
                              "    open(marker, 'w').write(port)\n"
                              "os.execv('"
                           << nginx << "', ['" << nginx << "'] + args)\n";
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
    auto o = options();
    o.dataDir = folder;
    o.nginxPath = standIn;
    if (r.configured) o.rtmpPort = freeLoopbackPort();
    LiveService service(o, {}, {});
    std::string error;
    const bool started = service.start(&error);
    std::string takenPort;
    std::ifstream(folder + "/nginx/nginx.conf.taken") >> takenPort;
    ASSERT_FALSE(takenPort.empty()) << "the stand-in took no port";
    EXPECT_EQ(started, r.starts) << error;
    if (started) {
      EXPECT_TRUE(accepts(service.rtmpPort()));
      EXPECT_NE(std::to_string(service.rtmpPort()), takenPort);
    } else {
      EXPECT_NE(error.find("port " + takenPort + " was taken (Address already in use)"), std::string::npos) << error;
    }
  }
}

// kwl-server killed outright (kill -9) starts again at once on its configured RTMP port,
// also when an nginx of the killed run is still running on it (started here by hand from
// the data folder's configuration, as one that outlived its server would be): the start
// ends that nginx.
TEST(LiveServerRestart, AStartAfterAKillOutrightSucceedsAndEndsAnNginxLeftRunning) {
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
  servertest::TempFolder folder;
  const int rtmpPort = freeLoopbackPort();
  ASSERT_GT(rtmpPort, 0);
  const std::string config = folder.path() + "/config.json";
  std::ofstream(config) << R"({"rtmp_port": )" << rtmpPort << "}";
  const std::string nginxFolder = folder.path() + "/server/data/live/nginx";
  pid_t leftover = -1;
  // The nginx started by hand is this test's child: it goes with the test, whatever fails.
  const std::unique_ptr<pid_t, void (*)(pid_t*)> endLeftover(&leftover, [](pid_t* pid) {
    if (*pid <= 0) return;
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
  });
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("start " + std::to_string(round));
    auto server = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder.path() + "/server",
                                                              std::vector<std::string>{"--config", config});
    ASSERT_TRUE(server->waitUntilListening()) << server->stderrText();
    EXPECT_TRUE(accepts(rtmpPort));
    if (leftover > 0) {
      int status = 0;
      EXPECT_TRUE(kwltest::pumpUntil([&] { return waitpid(leftover, &status, WNOHANG) == leftover; }, 10s))
          << "the nginx left running was not ended";
      leftover = -1;
      std::ifstream log(folder.path() + "/server/data/server.log");
      const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
      EXPECT_NE(text.find("ended an nginx left running by an earlier run"), std::string::npos);
    }
    server.reset();  // kill -9
    if (round == 2) {
      const std::string prefix = nginxFolder + "/", conf = nginxFolder + "/nginx.conf",
                        log = nginxFolder + "/error.log";
      const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
      leftover = fork();
      if (leftover == 0) {
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        close_range(3, ~0U, 0);
        execl("/usr/sbin/nginx", "/usr/sbin/nginx", "-p", prefix.c_str(), "-c", conf.c_str(), "-e", log.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      close(devNull);
      ASSERT_TRUE(kwltest::pumpUntil([&] { return accepts(rtmpPort); }, 10s)) << "the hand-started nginx";
    }
  }
}

}  // namespace
