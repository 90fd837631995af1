// The HTTP front in front of the API, with a pool of two workers: connections that send
// nothing hold no worker, a request beyond the workers and the queue is refused at once
// with 503 and Retry-After (and served again once a worker is free), a kept-alive
// connection answers request after request (pipelined ones too), and heads that are not
// HTTP or too large are refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <optional>
#include <string>
#include <vector>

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

class HttpFrontTest : public ServerFixture {
 protected:
  void SetUp() override {
    config().httpThreads = 2;
    config().httpQueue = 0;
    start();
  }
  ~HttpFrontTest() override {
    for (int fd : sockets_) close(fd);
  }
  int open() {
    const int fd = kwltest::connectToLoopback(app().port());
    EXPECT_GE(fd, 0);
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
};

TEST_F(HttpFrontTest, ConnectionsThatSendNothingHoldNoWorker) {
  const SignedInUser user = signInByPhone("13800000020");
  // Far more than the two workers: silent ones, and ones that stop within their head.
  for (int i = 0; i < 100; ++i) open();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(sendAll(open(), "POST /api/v4/readMe HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  for (int round = 0; round < 5; ++round) {
    const Reply me = readMe(user);
    ASSERT_EQ(me.status, 200) << me.text;
    EXPECT_EQ(me.data()["me"]["id"], user.id);
  }
}

TEST_F(HttpFrontTest, ARequestBeyondTheWorkersIsRefusedAtOnceWithRetryAfter) {
  const SignedInUser user = signInByPhone("13800000021");
  // Two requests whose bodies never come hold both workers. One sent while a worker is
  // still finishing an earlier answer may be refused itself: it is sent again.
  const std::string stall =
      "POST /api/v4/readMe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 100\r\n\r\n{";
  std::vector<int> stalled;
  for (int i = 0; i < 2; ++i) {
    stalled.push_back(open());
    ASSERT_TRUE(sendAll(stalled.back(), stall));
  }
  const auto answered = [](int fd) {
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  };
  httplib::Client client(app().origin());
  client.set_read_timeout(10, 0);
  std::optional<httplib::Response> refused;
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        for (int& fd : stalled) {
          if (!answered(fd)) continue;
          fd = open();
          sendAll(fd, stall);
        }
        const auto res = client.Post("/api/v4/readMe", "{}", "application/json");
        if (res && res->status == 503) refused = *res;
        return refused.has_value();
      },
      10s))
      << "no refusal while both workers wait for a body";
  EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
  EXPECT_EQ(refused->get_header_value("Content-Type"), "application/json");
  const json envelope = json::parse(refused->body, nullptr, false);
  ASSERT_TRUE(envelope.is_object()) << refused->body;
  EXPECT_EQ(envelope["meta"]["error_code"], "server_busy");
  EXPECT_TRUE(logHas("workers busy")) << "the refusals are logged";

  // Once the stalled clients go, their workers are free again.
  for (int fd : stalled) shutdown(fd, SHUT_RDWR);
  Reply me;
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        me = readMe(user);
        return me.status == 200;
      },
      15s))
      << me.status << " " << me.text;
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

}  // namespace
}  // namespace servertest
