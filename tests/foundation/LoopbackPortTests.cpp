#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/LoopbackPort.h"

// The port handed out can be bound by the peer that follows, and acceptsOnLoopback tells
// a listening peer from one that has gone.
TEST(LoopbackPortTest, FreePortCanBeBoundAndAcceptanceFollowsTheListener) {
  const int port = kwltest::freeLoopbackPort();
  ASSERT_GT(port, 0);
  EXPECT_FALSE(kwltest::acceptsOnLoopback(port));

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  EXPECT_TRUE(kwltest::acceptsOnLoopback(port));
  close(listener);
  EXPECT_FALSE(kwltest::acceptsOnLoopback(port));

  EXPECT_FALSE(kwltest::acceptsOnLoopback(0));
  EXPECT_FALSE(kwltest::acceptsOnLoopback(70000));
}
