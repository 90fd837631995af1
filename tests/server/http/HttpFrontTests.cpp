// The HTTP front in front of the API, with a pool of two workers: connections that send
// nothing hold no worker, nor do bodies sent slowly (from one address or many, read by the
// loop or by a worker: each is closed once it falls behind the pace), a request beyond the
// workers and the queue is refused at once with 503 and Retry-After (and served again once
// a worker is free), a kept-alive connection answers request after request (pipelined ones
// too), heads that are not HTTP or too large are refused, clients that do not read a large
// picture hold no worker, one address holds at most its cap of connections, bodies of
// some addresses leave the loop room for another's calls, and a stop ends the bodies the
// workers still read. Then the
// front alone, with small figures: an answer not read is cut at its send deadline and the
// answers the loop holds for one client stay within its share, a body that keeps the pace
// is answered however it comes, one that falls behind is refused, and bodies read by
// workers hold at most their shares of the pool.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http/HttpFront.h"
#include "server/pictures/PhotoImages.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/TestEnvironment.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

bool sendAll(int fd, const std::string& text) {
  return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// What arrives on `fd` until `enough` holds of it, the peer closes, or `timeout` passes.
std::string receive(int fd, const std::function<bool(const std::string&)>& enough, std::chrono::milliseconds timeout,
                    bool* closed = nullptr) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (closed) *closed = false;
  while (!enough(text) && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What `fd` has to read now, without waiting; `closed` tells whether the peer closed.
std::string takeNow(int fd, bool* closed = nullptr) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (closed) *closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    return text;
  }
}

// Whether `text` holds a whole answer with a Content-Length.
bool wholeAnswer(const std::string& text) {
  const auto end = text.find("\r\n\r\n");
  const auto length = text.find("Content-Length: ");
  if (end == std::string::npos || length == std::string::npos || length > end) return false;
  return text.size() - end - 4 >= std::strtoul(text.c_str() + length + 16, nullptr, 10);
}

// A client socket from the loopback address `from` ("127.0.0.5") to 127.0.0.1:port, with a
// receive buffer of `receiveBuffer` bytes and a send buffer of `sendBuffer` when given; -1
// when refused.
int connectFrom(const std::string& from, int port, int receiveBuffer = 0, int sendBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Before the connection, so that the window it offers stays small.
  if (fd >= 0 && receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  if (fd >= 0 && sendBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// "127.0.0.<first>", "127.0.0.<first + 1>", ..., `n` of them; `first` for all when `same`.
std::vector<std::string> addresses(int first, int n, bool same = false) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("127.0.0." + std::to_string(first + (same ? 0 : i)));
  return out;
}

// One connection that sends a request's body a little at a time.
struct Trickle {
  std::string group;
  int fd = -1;
  std::string got;  // what the server answered
  bool closed = false;

  void take() { got += takeNow(fd, &closed); }
  // The answer's status line up to its code ("HTTP/1.1 408"), or what came.
  std::string status() const { return got.substr(0, 12); }
};

class HttpFrontTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().httpThreads = 2;
    config().httpQueue = 0;
    config().httpConnectionsPerAddress = 64;
    // Copies of pictures wait here until the gate opens (at the latest when the test
    // ends); only the test that holds the workers with them asks for any.
    options_.pictures.beforeMaking = [gate = gate_.get_future().share()] { gate.wait(); };
    start();
  }
  ~HttpFrontTest() override {
    openGate();
    for (int fd : sockets_) close(fd);
  }
  void openGate() {
    if (!gateOpen_) gate_.set_value();
    gateOpen_ = true;
  }
  // Broadcast 77's cover, which copies are made of.
  void putCover() {
    const std::vector<unsigned char> rgb(16 * 16 * 3, 128);
    const auto jpeg = kwlserver::PhotoImages::encodeJpeg(rgb, 16, 16, 90);
    ASSERT_TRUE(jpeg);
    std::filesystem::create_directories(options_.dataDir + "/covers");
    std::ofstream(options_.dataDir + "/covers/77.jpg", std::ios::binary) << *jpeg;
  }
  int open() {
    const int fd = kwltest::connectToLoopback(app().port());
    EXPECT_GE(fd, 0);
    sockets_.push_back(fd);
    return fd;
  }
  int open(const std::string& from, int receiveBuffer = 0) {
    const int fd = connectFrom(from, app().port(), receiveBuffer);
    EXPECT_GE(fd, 0) << from;
    sockets_.push_back(fd);
    return fd;
  }
  // readMe through the app's API client, bounded: only a hang would take this long.
  Reply readMe(const SignedInUser& user) {
    auto reply = std::async(std::launch::async, [&] { return call(user, "readMe"); });
    EXPECT_EQ(reply.wait_for(10s), std::future_status::ready) << "readMe hangs";
    return reply.get();
  }
  std::vector<int> sockets_;
  std::promise<void> gate_;
  bool gateOpen_ = false;
};

// A pool with room to wait: one address keeps at most half of it, and another's call is
// taken while the first holds its share.
class HttpFrontQueueTest : public HttpFrontTest {
 protected:
  void SetUp() override {
    config().httpThreads = 2;
    config().httpQueue = 4;
    config().httpConnectionsPerAddress = 64;
    options_.pictures.beforeMaking = [gate = gate_.get_future().share()] { gate.wait(); };
    start();
  }
};

TEST_F(HttpFrontQueueTest, OneAddressHoldsAtMostHalfOfTheWorkersAndQueueAndAnotherIsTaken) {
  const SignedInUser user = signInByPhone("13800000023");
  putCover();
  // Six callers of one copy held at the gate, from one address: each taken holds a worker
  // (or waits for one) until the copy is made.
  std::vector<std::future<int>> flood;
  for (int i = 0; i < 6; ++i) {
    flood.push_back(std::async(std::launch::async, [origin = app().origin()] {
      httplib::Client c(origin);
      c.set_read_timeout(30, 0);
      const auto res = c.Get("/uploads/covers/77-1.jpg?imageMogr2/blur/3x3");
      return res ? res->status : 0;
    }));
  }
  int refused = 0;
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        refused = 0;
        for (auto& f : flood) refused += f.wait_for(0s) == std::future_status::ready;
        return refused == 3;
      },
      10s))
      << refused << " of the address's six calls answered while the copy is held (three wanted: 503)";
  // Another address's call is taken, not refused, and answered once a worker is free.
  RequestOptions other;
  other.sourceAddress = "127.0.0.2";
  other.sessionKey = user.sessionKey;
  auto me = std::async(std::launch::async, [&] { return api().post("readMe", json::object(), other); });
  EXPECT_EQ(me.wait_for(300ms), std::future_status::timeout) << "answered while both workers are held";
  openGate();
  ASSERT_EQ(me.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(me.get().status, 200);
  std::map<int, int> statuses;
  for (auto& f : flood) {
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    ++statuses[f.get()];
  }
  EXPECT_EQ(statuses[503], 3);
  EXPECT_EQ(statuses[200], 3);
}

TEST_F(HttpFrontTest, ConnectionsThatSendNothingHoldNoWorker) {
  const SignedInUser user = signInByPhone("13800000020");
  // Far more than the two workers: silent ones, and ones that stop within their head (from
  // three addresses, each within its cap of connections).
  for (int i = 0; i < 100; ++i) open("127.0.0." + std::to_string(10 + i % 3));
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(sendAll(open("127.0.0." + std::to_string(10 + i % 3)), "POST /api/v4/readMe HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  }
  for (int round = 0; round < 5; ++round) {
    const Reply me = readMe(user);
    ASSERT_EQ(me.status, 200) << me.text;
    EXPECT_EQ(me.data()["me"]["id"], user.id);
  }
}

// Clients that ask a large picture and read nothing hold no worker: the front sends what
// their sockets take as they read, while both workers (and no queue) answer the API. A
// client that reads gets the picture whole, and its kept-alive connection its next answer.
TEST_F(HttpFrontTest, ClientsThatDoNotReadTheirAnswersHoldNoWorker) {
  const SignedInUser user = signInByPhone("13800000024");
  // Some 6 MB: noise compresses badly.
  std::vector<unsigned char> rgb(2400 * 2400 * 3);
  std::uint32_t seed = 7;
  for (auto& v : rgb) v = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  const auto jpeg = kwlserver::PhotoImages::encodeJpeg(rgb, 2400, 2400, 98);
  ASSERT_TRUE(jpeg);
  ASSERT_GT(jpeg->size(), 4u << 20);
  std::filesystem::create_directories(options_.dataDir + "/covers");
  std::ofstream(options_.dataDir + "/covers/77.jpg", std::ios::binary) << *jpeg;
  const std::string ask = "GET /uploads/covers/77-1.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  // Twelve silent readers, six times the workers, each with a small window, asking one
  // after another (there is no queue; a worker may still finish the last answer when its
  // start arrives, so a refused one asks again): each answer starts, then its client reads
  // no more.
  std::vector<int> readers;
  std::vector<std::string> starts;
  for (int i = 0; i < 12; ++i) {
    std::string start;
    ASSERT_TRUE(kwltest::pumpUntil(
        [&] {
          const int fd = open("127.0.0." + std::to_string(30 + i % 4), 4096);
          if (!sendAll(fd, ask)) return false;
          start = receive(fd, [](const std::string& t) { return t.size() >= 12; }, 10s);
          if (start.substr(0, 12) != "HTTP/1.1 200") return false;
          readers.push_back(fd);
          return true;
        },
        10s))
        << "reader " << i << ": the picture's answer did not start: " << start.substr(0, 12);
    starts.push_back(start);
  }
  for (int round = 0; round < 5; ++round) {
    const Reply me = readMe(user);
    ASSERT_EQ(me.status, 200) << "round " << round << ": " << me.text;
  }

  // One of them reads now, all of it at once (within the 5 s a connection is kept after
  // its answer is sent), and asks again on the same connection.
  const int fd = readers.front();
  const int wide = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide);
  const auto whole = [](const std::string& t) { return wholeAnswer(t); };
  const std::string& start = starts.front();
  ASSERT_NE(start.find("\r\n\r\n"), std::string::npos) << "the head came in the first read";
  const std::size_t total = start.find("\r\n\r\n") + 4 + jpeg->size();
  const std::string got =
      start + receive(fd, [&](const std::string& t) { return start.size() + t.size() >= total; }, 60s);
  ASSERT_TRUE(wholeAnswer(got)) << got.size() << " bytes came";
  EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), *jpeg);
  ASSERT_TRUE(sendAll(fd, "POST /api/v4/readMe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}"));
  EXPECT_EQ(receive(fd, whole, 10s).substr(0, 9), "HTTP/1.1 ") << "the kept-alive connection answers again";
}

// One address holds at most its cap of connections (64): one more is answered 503 and
// closed, while another address is served; a connection closed makes room again.
TEST_F(HttpFrontTest, OneAddressHoldsAtMostItsCapOfConnections) {
  std::vector<int> held;
  for (int i = 0; i < 64; ++i) held.push_back(open("127.0.0.40"));
  // The loop counts a connection once it has taken it: the last one answers when asked.
  ASSERT_TRUE(sendAll(held.back(), "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_EQ(receive(held.back(), wholeAnswer, 10s).substr(0, 12), "HTTP/1.1 200");
  const auto askHealth = [&](int fd) {
    EXPECT_TRUE(sendAll(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    bool closed = false;
    const std::string got = receive(fd, wholeAnswer, 10s, &closed);
    return got.substr(0, 12);
  };
  const int over = open("127.0.0.40");
  bool closed = false;
  const std::string refused = receive(over, [](const std::string&) { return false; }, 10s, &closed);
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
  EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
  EXPECT_TRUE(closed);
  EXPECT_EQ(askHealth(open("127.0.0.41")), "HTTP/1.1 200") << "another address is served";
  EXPECT_TRUE(logHas("their address held 64 connections already"));

  close(held.front());
  sockets_.erase(std::find(sockets_.begin(), sockets_.end(), held.front()));
  std::string status;
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        status = askHealth(open("127.0.0.40"));
        return status == "HTTP/1.1 200";
      },
      10s))
      << status;
}

TEST_F(HttpFrontTest, ARequestBeyondTheWorkersIsRefusedAtOnceWithRetryAfter) {
  const SignedInUser user = signInByPhone("13800000021");
  // Two callers of picture copies held at the gate hold both workers (the image service's
  // two threads, no queue with two workers; one copy for each client address).
  putCover();
  std::vector<std::future<int>> held;
  for (const auto& [copy, from] : {std::pair{"3x3", "127.0.0.1"}, std::pair{"4x3", "127.0.0.2"}}) {
    held.push_back(std::async(std::launch::async, [origin = app().origin(), copy, from] {
      httplib::Client c(origin);
      c.set_interface(from);
      c.set_read_timeout(60, 0);
      const auto res = c.Get(std::string("/uploads/covers/77-1.jpg?imageMogr2/blur/") + copy);
      return res ? res->status : 0;
    }));
  }
  ASSERT_TRUE(kwltest::pumpUntil([&] { return app().pictures()->counts().waiting == 2; }, 10s))
      << "the copies are not held at the gate";
  httplib::Client client(app().origin());
  allowSlowAnswers(client);
  client.set_read_timeout(10, 0);
  std::optional<httplib::Response> refused;
  // A request sent while a worker still finishes an earlier answer may be taken: sent again.
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        const auto res = client.Post("/api/v4/readMe", "{}", "application/json");
        if (res && res->status == 503) refused = *res;
        return refused.has_value();
      },
      10s))
      << "no refusal while both workers are busy";
  EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
  EXPECT_EQ(refused->get_header_value("Content-Type"), "application/json");
  const json envelope = json::parse(refused->body, nullptr, false);
  ASSERT_TRUE(envelope.is_object()) << refused->body;
  EXPECT_EQ(envelope["meta"]["error_code"], "server_busy");
  EXPECT_TRUE(logHas("workers busy")) << "the refusals are logged";

  // Once the copies are made, their workers are free again.
  openGate();
  for (auto& h : held) {
    ASSERT_EQ(h.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(h.get(), 200);
  }
  Reply me;
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        me = readMe(user);
        return me.status == 200;
      },
      15s))
      << me.status << " " << me.text;
}

TEST_F(HttpFrontTest, BodiesSentSlowlyHoldNoWorkerAndAreClosed) {
  // 24 connections send their bodies a byte a second, far more than the two workers, from
  // one address and from several: bodies of the API's size, which the front reads itself,
  // and uploads, which a worker reads (at most one at a time here: half the pool). Each is
  // closed once it falls behind the pace (4 KiB/s after 10 s); meanwhile the API answers,
  // every time it is asked.
  const SignedInUser user = signInByPhone("13800000022");
  const std::string jsonHead =
      "POST /api/v4/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 100000\r\n\r\n{";
  // An upload's head and the start of its body, up to what the file holds.
  const std::string uploadHead =
      "POST /api/v4/uploadPhoto HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: multipart/form-data; boundary=kwl\r\nContent-Length: 4000000\r\n\r\n"
      "--kwl\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"a.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n";
  const struct {
    const char* name;
    const std::string& head;
    std::vector<std::string> from;
    std::vector<const char*> answers;  // what each may get before it is closed
  } groups[] = {
      {"JSON bodies from one address", jsonHead, addresses(1, 8, true), {"HTTP/1.1 408"}},
      {"JSON bodies from eight addresses", jsonHead, addresses(2, 8), {"HTTP/1.1 408"}},
      // Refused at once beyond the shares; the one a worker reads fails once behind.
      {"uploads from one address", uploadHead, addresses(1, 4, true), {"HTTP/1.1 503", "HTTP/1.1 400"}},
      {"uploads from four addresses", uploadHead, addresses(10, 4), {"HTTP/1.1 503", "HTTP/1.1 400"}},
  };
  std::vector<Trickle> trickles;
  for (const auto& g : groups) {
    for (const auto& from : g.from) {
      Trickle& t = trickles.emplace_back();
      t.group = g.name;
      t.fd = connectFrom(from, app().port());
      ASSERT_GE(t.fd, 0) << from;
      sockets_.push_back(t.fd);
      ASSERT_TRUE(sendAll(t.fd, g.head));
    }
  }
  using Clock = std::chrono::steady_clock;
  auto nextByte = Clock::now() + 1s;
  auto nextAsk = Clock::now();
  int asked = 0;
  Reply me;
  const bool allClosed = kwltest::pumpUntil(
      [&] {
        bool open = false;
        for (Trickle& t : trickles) {
          if (!t.closed) t.take();
          open = open || !t.closed;
        }
        if (Clock::now() >= nextByte) {
          for (Trickle& t : trickles) {
            if (!t.closed) send(t.fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
          }
          nextByte = Clock::now() + 1s;
        }
        if (open && Clock::now() >= nextAsk) {
          me = readMe(user);
          ++asked;
          nextAsk = Clock::now() + 250ms;
          if (me.status != 200) return true;
        }
        return !open;
      },
      90s);
  ASSERT_EQ(me.status, 200) << "asked " << asked << " times while bodies came slowly: " << me.text;
  EXPECT_GT(asked, 0);
  ASSERT_TRUE(allClosed) << "connections sending slowly are still open";
  std::map<std::string, int> uploadsRead;
  for (const Trickle& t : trickles) {
    SCOPED_TRACE(t.group);
    const auto& g = *std::find_if(std::begin(groups), std::end(groups), [&](const auto& x) { return t.group == x.name; });
    EXPECT_TRUE(std::any_of(g.answers.begin(), g.answers.end(), [&](const char* a) { return t.status() == a; }))
        << t.got.substr(0, 200);
    if (t.status() == "HTTP/1.1 400") ++uploadsRead[t.group];
  }
  EXPECT_EQ(uploadsRead["uploads from one address"] + uploadsRead["uploads from four addresses"], 1)
      << "one upload at a time is read by a worker";
  // The API's workers are all free again.
  EXPECT_EQ(readMe(user).status, 200);
}

// Bodies the front reads itself are held within a share per address, and large ones leave
// room for small ones: eight addresses that each declare 8 MiB of 1 MiB bodies (64 MiB, the
// whole budget) and send them slowly, while bodies beyond it take the one share a worker
// reads, still leave the API's ordinary calls of another address answered.
TEST_F(HttpFrontTest, BodiesOfSomeAddressesLeaveTheLoopRoomForAnotherAddresssCalls) {
  const SignedInUser user = signInByPhone("13800000024");
  const std::string head =
      "POST /api/v4/readMe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 1048576\r\n\r\n{" +
      std::string(1023, ' ');
  std::vector<Trickle> held;
  for (const std::string& from : addresses(60, 8)) {
    for (int i = 0; i < 8; ++i) {
      Trickle& t = held.emplace_back();
      t.fd = open(from);
      ASSERT_TRUE(sendAll(t.fd, head));
    }
  }
  // Within the bodies' grace: the API's calls of another address are taken and answered.
  RequestOptions other;
  other.sourceAddress = "127.0.0.2";
  other.sessionKey = user.sessionKey;
  for (int i = 0; i < 5; ++i) {
    const Reply me = api().post("readMe", json::object(), other);
    ASSERT_EQ(me.status, 200) << "call " << i << " while 64 MiB of bodies are declared: " << me.text;
  }
  // Those beyond the loop's shares were refused at once, but for the one a worker reads.
  int refused = 0;
  for (Trickle& t : held) {
    t.take();
    refused += t.status() == "HTTP/1.1 503";
  }
  EXPECT_GE(refused, 63 - 7 * 8) << "bodies beyond the shares were held";
}

// A stop does not wait for the body a worker still reads: an upload that keeps well above the
// pace, yet would take minutes, ends with the stop, and its connection is closed.
TEST_F(HttpFrontTest, AStopEndsTheBodiesWorkersStillRead) {
  // A small send buffer: what the client has sent beyond the buffers of both ends, the
  // server has read.
  const int fd = connectFrom("127.0.0.70", app().port(), 0, 16 * 1024);
  ASSERT_GE(fd, 0);
  sockets_.push_back(fd);
  ASSERT_TRUE(sendAll(fd,
                      "POST /api/v4/uploadPhoto HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: multipart/form-data; boundary=kwl\r\nContent-Length: 8388608\r\n\r\n"
                      "--kwl\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"a.jpg\"\r\n"
                      "Content-Type: image/jpeg\r\n\r\n"));
  // 16 KiB each 100 ms: forty times the pace; the whole body would take 50 s.
  std::atomic<bool> sending{true};
  std::atomic<std::size_t> sent{0};
  std::thread trickle([&] {
    const std::string piece(16 * 1024, 'p');
    while (sending.load()) {
      const ssize_t n = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      pollfd p{fd, 0, 0};
      poll(&p, 1, 100);
    }
  });
  const bool read = kwltest::pumpUntil([&] { return sent.load() >= 512 * 1024; }, 30s);
  std::future<void> stopped;
  bool ended = false;
  if (read) {
    stopped = std::async(std::launch::async, [this] { stop(); });
    ended = stopped.wait_for(15s) == std::future_status::ready;
  }
  sending.store(false);
  trickle.join();
  if (stopped.valid()) stopped.wait();
  ASSERT_TRUE(read) << "a worker does not read the body";
  EXPECT_TRUE(ended) << "the stop waited for a body still coming";
  bool closed = false;
  receive(fd, [](const std::string&) { return false; }, 10s, &closed);
  EXPECT_TRUE(closed);
}

TEST_F(HttpFrontTest, AKeptAliveConnectionAnswersRequestAfterRequest) {
  const int fd = open();
  const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Two at once (pipelined), then one more on the same connection.
  ASSERT_TRUE(sendAll(fd, health + health));
  std::string got = receive(
      fd, [](const std::string& t) { return count(t, "\"ok\":true") == 2; }, 10s);
  EXPECT_EQ(count(got, "HTTP/1.1 200 OK"), 2u) << got;
  ASSERT_TRUE(sendAll(fd, health));
  got = receive(
      fd, [](const std::string& t) { return count(t, "\"ok\":true") == 1; }, 10s);
  EXPECT_EQ(count(got, "HTTP/1.1 200 OK"), 1u) << got;
  // Asked to close, it answers and closes.
  ASSERT_TRUE(sendAll(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  bool closed = false;
  got = receive(
      fd, [](const std::string&) { return false; }, 10s, &closed);
  EXPECT_EQ(count(got, "HTTP/1.1 200 OK"), 1u) << got;
  EXPECT_TRUE(closed);
}

TEST_F(HttpFrontTest, AnAnswerArrivesWholeInItsFirstRead) {
  // Sent in two pieces, the body would wait behind the head for this side's delayed
  // acknowledgement once the connection is past its first exchanges; sent in one, the first
  // read that returns anything holds it all, request after request.
  const int fd = open();
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(sendAll(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    std::string got(buffer, static_cast<std::size_t>(n));
    // Each answer is the health page: with two workers and no queue, one request at a time
    // must never find them busy (a 503 there closes the connection after it).
    ASSERT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    const auto bodyAt = got.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos) << got;
    const auto lengthAt = got.find("Content-Length: ");
    ASSERT_NE(lengthAt, std::string::npos) << got;
    const std::size_t length = std::stoul(got.substr(lengthAt + 16));
    const std::size_t had = got.size() - bodyAt - 4;
    // Take the rest (if any) before the next request, so a failure is reported once.
    if (had < length) {
      got += receive(
          fd, [&](const std::string& t) { return t.size() >= length - had; }, 10s);
    }
    ASSERT_EQ(had, length) << "the body came apart from the head";
  }
}

TEST_F(HttpFrontTest, HeadsThatAreNotHttpOrTooLargeAreRefused) {
  struct Row {
    const char* name;
    std::string sent;
    const char* status;
  } rows[] = {
      {"not HTTP", "\x16\x03\x01\x02\x01 hello\r\n\r\n", "HTTP/1.1 400 "},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", "HTTP/1.1 400 "},
      {"huge head", "GET /health HTTP/1.1\r\nX-Big: " + std::string(40000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"length not a number", "POST /api/v4/getKVs HTTP/1.1\r\nContent-Length: 12x\r\n\r\n{}", "HTTP/1.1 400 "},
      {"two lengths", "POST /api/v4/getKVs HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "HTTP/1.1 400 "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const int fd = open();
    sendAll(fd, r.sent);
    bool closed = false;
    const std::string got = receive(
        fd, [](const std::string&) { return false; }, 10s, &closed);
    EXPECT_EQ(got.rfind(r.status, 0), 0u) << got;
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(api().post("getLoginMethods").status, 200);
}

// The front alone, with a route that answers a body's size, and figures small enough for a
// test: bodies up to 64 KiB read by the loop, 1 KiB/s on the mean after half a second.
class HttpFrontAloneTest : public ::testing::Test {
 protected:
  void start(kwlserver::HttpFrontOptions options, const std::function<void(httplib::Server&)>& more = {}) {
    options.loopBodyBytes = 64 * 1024;
    options.bodyPace = {1024, 500ms};
    front_ = std::make_unique<kwlserver::HttpFront>(std::move(options));
    port_ = front_->bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    front_->routes().Post("/size", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.body.size()), "text/plain");
    });
    if (more) more(front_->routes());
    ASSERT_TRUE(front_->start());
  }
  // The clients go first, so that no worker waits on them while the front stops.
  ~HttpFrontAloneTest() override {
    for (int fd : sockets_) close(fd);
    front_.reset();
  }
  int open(const std::string& from = "127.0.0.1") {
    const int fd = connectFrom(from, port_);
    EXPECT_GE(fd, 0) << from;
    sockets_.push_back(fd);
    return fd;
  }
  // Sends `body` after `head` in pieces of `piece` bytes, one each time 50 ms pass without
  // an answer; then the answer, once whole or closed.
  std::string sendInPieces(int fd, const std::string& head, const std::string& body, std::size_t piece) {
    EXPECT_TRUE(sendAll(fd, head));
    std::string got;
    for (std::size_t at = 0; at < body.size() && got.empty(); at += piece) {
      if (!sendAll(fd, body.substr(at, piece))) break;
      got = receive(
          fd, [](const std::string& t) { return !t.empty(); }, 50ms);
    }
    return got + receive(
                     fd, [&](const std::string& t) { return wholeAnswer(got + t); }, 30s);
  }

  std::unique_ptr<kwlserver::HttpFront> front_;
  int port_ = -1;
  std::vector<int> sockets_;
};

// All clients together hold at most the front's cap of connections, however many addresses
// they come from: one more is answered 503 and closed; a connection closed makes room again.
TEST_F(HttpFrontAloneTest, AllAddressesTogetherHoldAtMostTheFrontsCapOfConnections) {
  kwlserver::HttpFrontOptions options;
  options.connections = 8;
  std::vector<std::string> lines;
  std::mutex linesMutex;
  options.log = [&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  };
  start(options, [](httplib::Server& routes) {
    routes.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  });
  const auto askHealth = [&](int fd) {
    EXPECT_TRUE(sendAll(fd, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    return receive(fd, wholeAnswer, 10s).substr(0, 12);
  };
  std::vector<int> held;
  for (int i = 0; i < 8; ++i) held.push_back(open("127.0.0." + std::to_string(50 + i)));
  // The loop counts a connection once it has taken it: each answers when asked.
  for (int fd : held) ASSERT_EQ(askHealth(fd), "HTTP/1.1 200");
  bool closed = false;
  const std::string refused = receive(open("127.0.0.60"), [](const std::string&) { return false; }, 10s, &closed);
  EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
  EXPECT_TRUE(closed);
  {
    std::lock_guard lock(linesMutex);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("the front held 8 connections already") != std::string::npos;
    }));
  }
  close(held.front());
  sockets_.erase(std::find(sockets_.begin(), sockets_.end(), held.front()));
  std::string status;
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        status = askHealth(open("127.0.0.61"));
        return status == "HTTP/1.1 200";
      },
      10s))
      << status;
}

// An answer its client does not read is cut at its deadline (grace + bytes / pace) and its
// connection closed; while one client's unread answers fill its share of what the loop
// holds, its next large answer is dropped at once, and another client's is sent whole.
TEST_F(HttpFrontAloneTest, AnswersNotReadAreCutAtTheirDeadlineAndHeldWithinAShare) {
  kwlserver::HttpFrontOptions options;
  options.sendPace = {1 << 20, 2s};  // 2 MiB: 4 s in all
  options.loopSendBudgetPerClient = 3u << 20;
  options.workers = 1;  // each answer is in the loop's hands before the next is made
  // The kernel keeps little of an answer, so that the rest waits on the loop.
  options.listenSocketOptions = [](int fd) {
    const int size = 64 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  };
  std::mutex logMutex;
  std::vector<std::string> lines;
  options.log = [&](const std::string& line) {
    std::lock_guard lock(logMutex);
    lines.push_back(line);
  };
  const auto logged = [&](const std::string& text) {
    std::lock_guard lock(logMutex);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  const std::string big(2u << 20, 'b');
  start(options, [&big](httplib::Server& routes) {
    routes.Get("/big", [&big](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/plain"); });
  });
  const std::string ask = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const int silent = connectFrom("127.0.0.50", port_, 4096);
  ASSERT_GE(silent, 0);
  sockets_.push_back(silent);
  ASSERT_TRUE(sendAll(silent, ask));
  ASSERT_EQ(receive(silent, [](const std::string& t) { return t.size() >= 12; }, 10s).substr(0, 12), "HTTP/1.1 200");

  // Its share is taken: the same client's next answer, not read either, is dropped and its
  // connection closed; another client's is whole.
  const int again = connectFrom("127.0.0.50", port_, 4096);
  ASSERT_GE(again, 0);
  sockets_.push_back(again);
  ASSERT_TRUE(sendAll(again, ask));
  ASSERT_TRUE(kwltest::pumpUntil([&] { return logged("answer(s) dropped"); }, 10s));
  bool closed = false;
  const std::string dropped = receive(again, [](const std::string&) { return false; }, 10s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(dropped.size(), big.size()) << "an answer beyond the client's share was sent";
  const int other = open("127.0.0.51");
  ASSERT_TRUE(sendAll(other, ask));
  EXPECT_TRUE(wholeAnswer(receive(other, wholeAnswer, 30s))) << "another client's answer";

  // The silent one is cut once its deadline passes: what came, then the end.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return logged("did not read them within the send deadline"); }, 20s));
  const std::string rest = receive(silent, [](const std::string&) { return false; }, 10s, &closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(rest.size(), big.size());
}

TEST_F(HttpFrontAloneTest, ABodyThatKeepsThePaceIsAnsweredHoweverItComesAndOneBehindIsRefused) {
  start({});
  const auto head = [](std::size_t length) {
    return "POST /size HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // 4 KiB each 50 ms is some 80 KiB/s, far above the pace, for longer than its grace; a
  // byte each 50 ms is far below.
  const std::string loopBody(48 * 1024 - 1, 'j'), workerBody(96 * 1024, 'u');
  std::string chunked;
  for (int i = 0; i < 12; ++i) chunked += "1000\r\n" + std::string(4096, 'c') + "\r\n";
  chunked += "0\r\n\r\n";
  const std::string chunkedHead = "POST /size HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* name;
    std::string head, body;
    std::size_t piece;
    std::string answer;  // its start
  } rows[] = {
      {"read by the loop, in time", head(loopBody.size() + 1), "{" + loopBody, 4096, "HTTP/1.1 200 OK"},
      {"read by a worker, in time", head(workerBody.size()), workerBody, 4096, "HTTP/1.1 200 OK"},
      {"chunked, in time", chunkedHead, chunked, 4096, "HTTP/1.1 200 OK"},
      {"read by the loop, behind", head(loopBody.size() + 1), "{" + loopBody, 1, "HTTP/1.1 408 Request Timeout"},
      {"read by a worker, behind", head(workerBody.size()), workerBody, 1, "HTTP/1.1 400"},
  };
  const std::string sizes[] = {std::to_string(loopBody.size() + 1), std::to_string(workerBody.size()),
                               std::to_string(12 * 4096)};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    SCOPED_TRACE(r.name);
    const int fd = open();
    const std::string got = sendInPieces(fd, r.head, r.body, r.piece);
    EXPECT_EQ(got.rfind(r.answer, 0), 0u) << got.substr(0, 300);
    if (i < std::size(sizes)) {
      EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), sizes[i]) << got.substr(0, 300);
    } else {
      bool closed = false;
      receive(
          fd, [](const std::string&) { return false; }, 10s, &closed);
      EXPECT_TRUE(closed) << "a connection behind the pace is closed";
    }
  }
}

TEST_F(HttpFrontAloneTest, BodiesReadByWorkersHoldAtMostTheirShares) {
  // Four workers, no queue; bodies a worker reads: two at once, one per client. Uploads
  // that stall after their head hold a worker each until their client goes (long waits).
  kwlserver::HttpFrontOptions options;
  options.workers = 4;
  options.queuedRequests = 0;
  options.streamedBodies = 2;
  options.streamedBodiesPerClient = 1;
  options.ioTimeout = 120s;
  start(options);
  const std::string stalled =
      "POST /size HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n" + std::string(1000, 'x');
  // Of `n` uploads from `from`, how many are refused with 503 (at most `refused` are awaited).
  const auto upload = [&](const std::string& from, int n, int refused, std::vector<int>* held) {
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      fds.push_back(open(from));
      sendAll(fds.back(), stalled);
    }
    std::vector<std::string> got(fds.size());
    int busy = 0;
    kwltest::pumpUntil(
        [&] {
          busy = 0;
          for (std::size_t i = 0; i < fds.size(); ++i) {
            got[i] += takeNow(fds[i]);
            if (got[i].rfind("HTTP/1.1 503", 0) == 0) ++busy;
          }
          return busy >= refused;
        },
        10s);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (got[i].empty() && held) held->push_back(fds[i]);
    }
    return busy;
  };
  std::vector<int> held;
  // Any further upload from one client waits for its first; another client's is taken.
  EXPECT_EQ(upload("127.0.0.1", 3, 2, &held), 2);
  EXPECT_EQ(upload("127.0.0.2", 2, 1, &held), 1);
  ASSERT_EQ(held.size(), 2u);
  // Both shares of all are taken: a third client's upload is refused, its small request is
  // answered by the workers left.
  EXPECT_EQ(upload("127.0.0.3", 1, 1, nullptr), 1);
  const int small = open("127.0.0.3");
  const std::string got = sendInPieces(small, "POST /size HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n", "{}", 2);
  EXPECT_EQ(got.rfind("HTTP/1.1 200 OK", 0), 0u) << got;

  // Once the first client goes, the share of all has room again (sent again while its
  // worker has still to notice).
  shutdown(held[0], SHUT_RDWR);
  std::string done;
  EXPECT_TRUE(kwltest::pumpUntil(
      [&] {
        done = sendInPieces(open("127.0.0.3"),
                            "POST /size HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 70000\r\n\r\n",
                            std::string(70000, 'n'), 70000);
        return done.rfind("HTTP/1.1 503", 0) != 0;
      },
      10s));
  EXPECT_EQ(done.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << done.substr(0, 200);
  EXPECT_TRUE(done.substr(done.find("\r\n\r\n") + 4) == "70000") << done.substr(0, 200);
}

}  // namespace
}  // namespace servertest
