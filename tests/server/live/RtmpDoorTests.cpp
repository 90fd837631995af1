// The RTMP ingest's door: the shares of nginx's connections as a table, then floods of held
// connections against the real nginx on the loopback addresses, with ffmpeg publishing and
// the service dropping a publisher through nginx's control interface.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/http/HttpFront.h"
#include "server/live/IngestShares.h"
#include "server/live/LiveService.h"
#include "tests/server/live/PeerProcess.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;

TEST(IngestShares, EveryClientsConnectionsFitTheWorkerWithTheReserveLeft) {
  struct Row {
    const char* name;
    std::size_t clients, perAddress;
    std::uint64_t openFiles;
    int wantClients, wantPerAddress;
    bool reduced;
  } rows[] = {
      {"as asked", 256, 8, 20000, 256, 8, false},
      {"no file limit", 256, 8, 0, 256, 8, false},
      {"a low file limit lowers the total", 256, 8, 1024, (1024 - 128) / 6, 8, true},
      {"no file to spare still lets one in", 256, 8, 100, 1, 1, true},
      {"an address never holds more than all", 4, 8, 0, 4, 4, false},
      {"zero is one", 0, 0, 0, 1, 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto s = live::ingestShares(r.clients, r.perAddress, r.openFiles);
    EXPECT_EQ(s.clients, r.wantClients);
    EXPECT_EQ(s.clientsPerAddress, r.wantPerAddress);
    EXPECT_EQ(s.reducedToOpenFiles, r.reduced);
    EXPECT_GE(s.workerConnections, s.clients * live::kConnectionsPerClient + live::kReservedConnections);
    if (r.openFiles > 0 && !r.reduced) {
      EXPECT_LE(static_cast<std::uint64_t>(s.workerConnections + live::kReservedFiles), r.openFiles);
    }
  }
}

// Connections opened to the ingest from given loopback addresses, each sending the first
// bytes of an RTMP handshake (C0, C1) and nothing more: held mid-handshake until the object
// goes. One thread.
class HeldConnections {
 public:
  struct Outcome {
    int answered = 0;  // the server's version byte came back: nginx's RTMP module has it
    int closed = 0;    // closed (or reset) by the server
    int waiting = 0;   // neither: not taken from the listener's queue
  };

  HeldConnections() = default;
  ~HeldConnections() {
    for (const auto& c : connections_) close(c.fd);
  }
  HeldConnections(const HeldConnections&) = delete;
  HeldConnections& operator=(const HeldConnections&) = delete;

  // `count` connections from `from` to 127.0.0.1:port; false when a socket could not be made.
  bool open(const std::string& from, int port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) return false;
      sockaddr_in source{};
      source.sin_family = AF_INET;
      inet_pton(AF_INET, from.c_str(), &source.sin_addr);
      sockaddr_in target{};
      target.sin_family = AF_INET;
      target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      target.sin_port = htons(static_cast<std::uint16_t>(port));
      if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
          (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return false;
      }
      connections_.push_back({fd});
    }
    return true;
  }

  // Sends each connection its handshake once it is connected and reads what comes back,
  // until every one was answered or closed, or `bound` passed.
  Outcome settle(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    std::vector<std::uint8_t> hello(1 + 1536, 0);
    hello[0] = 0x03;
    while (true) {
      std::vector<pollfd> polled;
      std::vector<Connection*> which;
      for (auto& c : connections_) {
        if (c.state != State::Connecting && c.state != State::Sent) continue;
        polled.push_back({c.fd, static_cast<short>(c.state == State::Connecting ? POLLOUT : POLLIN), 0});
        which.push_back(&c);
      }
      if (polled.empty() || std::chrono::steady_clock::now() >= end) break;
      if (poll(polled.data(), polled.size(), 100) < 0 && errno != EINTR) break;
      for (std::size_t i = 0; i < polled.size(); ++i) {
        Connection& c = *which[i];
        if (polled[i].revents == 0) continue;
        if (c.state == State::Connecting) {
          int problem = 0;
          socklen_t length = sizeof problem;
          getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &problem, &length);
          const bool sent = problem == 0 && send(c.fd, hello.data(), hello.size(), MSG_NOSIGNAL) ==
                                                static_cast<ssize_t>(hello.size());
          c.state = sent ? State::Sent : State::Closed;
          continue;
        }
        std::uint8_t version = 0;
        const ssize_t got = recv(c.fd, &version, 1, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        c.state = got == 1 && version == 0x03 ? State::Answered : State::Closed;
      }
    }
    Outcome o;
    for (const auto& c : connections_) {
      if (c.state == State::Answered) ++o.answered;
      else if (c.state == State::Closed) ++o.closed;
      else ++o.waiting;
    }
    return o;
  }

 private:
  enum class State { Connecting, Sent, Answered, Closed };
  struct Connection {
    int fd = -1;
    State state = State::Connecting;
  };
  std::vector<Connection> connections_;
};

class RtmpDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/kwl-door-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    folder_ = tmpl;
    front_ = std::make_unique<kwlserver::HttpFront>(kwlserver::HttpFrontOptions{});
    const int httpPort = front_->bind("127.0.0.1", 0);
    ASSERT_GT(httpPort, 0);
    LiveServiceOptions options;
    options.dataDir = folder_;
    options.publicHttpOrigin = "http://127.0.0.1:" + std::to_string(httpPort);
    options.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      log_ += line + "\n";
    };
    service_ = std::make_unique<LiveService>(
        options, [](const std::string& id, const std::string& key) { return key == "k" + id; },
        [this](const std::string& id) {
          std::lock_guard lock(mutex_);
          done_.push_back(id);
        });
    service_->mount(*front_);
    ASSERT_TRUE(front_->start());
    std::string error;
    ASSERT_TRUE(service_->start(&error)) << error;
  }

  void TearDown() override {
    if (service_) service_->stop();
    if (front_) front_->stop();
    service_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  bool told(const std::string& id) {
    std::lock_guard lock(mutex_);
    return std::find(done_.begin(), done_.end(), id) != done_.end();
  }
  bool relaying(const std::string& id) {
    return kwltest::pumpUntil([&] { return service_->broadcastStats(id).tagsRelayed >= 20; }, 20s);
  }

  std::string folder_;
  std::unique_ptr<kwlserver::HttpFront> front_;
  std::unique_ptr<LiveService> service_;
  std::mutex mutex_;
  std::vector<std::string> done_;
  std::string log_;
};

// Connections held mid-handshake, far more than a share, from one address or from a crowd:
// each beyond its address's share or the share of all is closed at the door at once (none
// left queued for a connection nginx no longer has), a broadcaster from another address
// still publishes (when the flood is from one address), and the service still drops a
// publisher through nginx's control interface.
TEST_F(RtmpDoor, AFloodOfHeldConnectionsLeavesPublishingAndTheControlInterfaceAnswering) {
  const LiveServiceOptions defaults;
  struct Row {
    const char* name;
    int addresses, perAddress;
    bool publishBeforeFlood;  // else after it, from an address the flood does not use
    int mostAnswered;
  } rows[] = {
      {"one address, 600 connections", 1, 600, false, static_cast<int>(defaults.maxRtmpClientsPerAddress)},
      {"80 addresses, each within its share", 80, static_cast<int>(defaults.maxRtmpClientsPerAddress), true,
       static_cast<int>(defaults.maxRtmpClients)},
  };
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string id = "30" + std::to_string(++n);
    std::unique_ptr<kwltest::ShellChild> broadcaster;
    const auto publish = [&] {
      broadcaster = std::make_unique<kwltest::ShellChild>(
          "timeout 60 " + kwltest::ffmpegPublishCommand(service_->pushUrl(id, "k" + id), 50, 25));
    };
    if (r.publishBeforeFlood) {
      publish();
      ASSERT_TRUE(relaying(id)) << log();
    }
    HeldConnections flood;
    for (int a = 0; a < r.addresses; ++a) {
      ASSERT_TRUE(flood.open("127.0.0." + std::to_string(a + 2), service_->rtmpPort(), r.perAddress));
    }
    const auto outcome = flood.settle(10s);
    EXPECT_EQ(outcome.waiting, 0) << "connections nginx could not take: answered " << outcome.answered
                                  << ", closed " << outcome.closed;
    EXPECT_GE(outcome.answered, 1);
    EXPECT_LE(outcome.answered, r.mostAnswered);
    if (!r.publishBeforeFlood) {
      publish();
      EXPECT_TRUE(relaying(id)) << "the broadcaster was not let in beside the flood\n" << log();
    }
    EXPECT_TRUE(service_->endPublication(id)) << "nginx's control interface did not answer\n" << log();
    EXPECT_TRUE(kwltest::pumpUntil([&] { return told(id); }, 10s));
    EXPECT_NE(log().find("broadcast " + id + ": nginx dropped 1 publisher(s)"), std::string::npos) << log();
    broadcaster->kill();
  }
}

}  // namespace
