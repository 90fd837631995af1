// A worker's stream over one connection: what an answer writes leaves in one send once the
// answer is complete (head and body together, so the body never waits behind the head for
// the client's acknowledgement), a large answer leaves as it grows, and what was written
// is sent before the stream waits to read (an interim "100 Continue"), and a read fails at
// once when the body falls behind its pace, whatever the time-out of each wait; a write
// never waits for a client that does not read.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "server/http/HttpConnectionStream.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

class HttpConnectionStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_), 0);
    // Room for the large case in one go on both sides.
    const int size = 1 << 20;
    setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fds_[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  // What the client side can read now, without waiting.
  std::string pending() {
    std::string text;
    char buffer[8192];
    for (;;) {
      const ssize_t n = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  int server() const { return fds_[0]; }
  int client() const { return fds_[1]; }

  int fds_[2] = {-1, -1};
  std::string buffered_;
  kwlserver::HttpPeer peer_;
};

TEST_F(HttpConnectionStreamTest, AnAnswersHeadAndBodyLeaveTogetherWhenItIsComplete) {
  kwlserver::HttpConnectionStream stream(server(), buffered_, 1000ms, peer_);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n";
  ASSERT_EQ(stream.write(head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(stream.write("{\"ok\":true}", 11), 11);
  EXPECT_EQ(pending(), "") << "nothing leaves before the answer is complete";
  ASSERT_TRUE(stream.flush());
  // One datagram-like read on the peer holds the whole answer.
  char buffer[256];
  const ssize_t n = recv(client(), buffer, sizeof buffer, MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), head + "{\"ok\":true}");
  EXPECT_TRUE(stream.flush()) << "nothing more to send is no failure";
  EXPECT_EQ(pending(), "");
}

TEST_F(HttpConnectionStreamTest, ALargeAnswerLeavesAsItGrows) {
  kwlserver::HttpConnectionStream stream(server(), buffered_, 1000ms, peer_);
  const std::string piece(kwlserver::HttpConnectionStream::kFlushSize / 4, 'x');
  for (int i = 0; i < 5; ++i) ASSERT_EQ(stream.write(piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
  EXPECT_EQ(pending().size(), 4 * piece.size()) << "the first full gathering is sent";
  ASSERT_TRUE(stream.flush());
  EXPECT_EQ(pending().size(), piece.size());
}

TEST_F(HttpConnectionStreamTest, WhatWasWrittenIsSentBeforeTheStreamWaitsToRead) {
  kwlserver::HttpConnectionStream stream(server(), buffered_, 1000ms, peer_);
  const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
  ASSERT_EQ(stream.write(interim.data(), interim.size()), static_cast<ssize_t>(interim.size()));
  ASSERT_EQ(send(client(), "body", 4, MSG_NOSIGNAL), 4);
  ASSERT_TRUE(stream.is_readable());
  EXPECT_EQ(pending(), interim);
  char got[8] = {};
  ASSERT_EQ(stream.read(got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "body");
}

TEST_F(HttpConnectionStreamTest, AClosedPeerFailsTheFlushAndLaterWrites) {
  kwlserver::HttpConnectionStream stream(server(), buffered_, 1000ms, peer_);
  shutdown(client(), SHUT_RD);
  close(fds_[1]);
  fds_[1] = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);  // closed in TearDown
  ASSERT_EQ(stream.write("abc", 3), 3);
  EXPECT_FALSE(stream.flush());
  EXPECT_EQ(stream.write("abc", 3), -1);
}

TEST_F(HttpConnectionStreamTest, AReadFailsOnceTheBodyFallsBehindItsPace) {
  // 1 KB/s with no grace: the 100 bytes sent are 100 ms of credit. Each wait could last a
  // minute: only the pace ends the last one.
  kwlserver::HttpConnectionStream stream(server(), buffered_, 60s, peer_, {1000, 0ms});
  ASSERT_EQ(send(client(), std::string(100, 'b').data(), 100, MSG_NOSIGNAL), 100);
  char got[256];
  ASSERT_EQ(stream.read(got, sizeof got), 100);
  EXPECT_FALSE(stream.readFailed());
  auto next = std::async(std::launch::async, [&] { return stream.read(got, sizeof got); });
  ASSERT_EQ(next.wait_for(30s), std::future_status::ready) << "the read waits beyond its pace";
  EXPECT_EQ(next.get(), -1);
  EXPECT_TRUE(stream.readFailed());
}

// A write never waits for a client that does not read: what the socket does not take stays
// for takeUnsent(), in order after what left, and the stream holds none of it afterwards.
TEST(HttpConnectionStreamAlone, AWriteNeverWaitsAndWhatIsNotTakenStaysForTheOwner) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
  const int small = 4096;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string buffered;
  kwlserver::HttpPeer peer;
  std::string answer(4 << 20, '\0');
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<char>(i * 7 + i / 4096);
  kwlserver::HttpConnectionStream stream(fds[0], buffered, 5000ms, peer);
  ASSERT_EQ(stream.write(answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  ASSERT_TRUE(stream.sendWithoutWaiting());
  const std::size_t left = stream.unsent();
  ASSERT_GT(left, 0u);
  ASSERT_LT(left, answer.size());
  const std::string rest = stream.takeUnsent();
  EXPECT_EQ(stream.unsent(), 0u);
  EXPECT_EQ(rest, answer.substr(answer.size() - left));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace servertest
