#pragma once
// Whether this process may open ICMP sockets (datagram where the system allows it, else
// raw with CAP_NET_RAW), for tests that ping loopback for real.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kwltest {

inline bool icmpSocketsAvailable(int family = AF_INET) {
  const int protocol = family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  for (int type : {SOCK_DGRAM, SOCK_RAW}) {
    int fd = socket(family, type, protocol);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

}  // namespace kwltest

#define KWL_REQUIRE_ICMP(family)                                                                          \
  if (!kwltest::icmpSocketsAvailable(family))                                                             \
  GTEST_SKIP() << "ICMP sockets are not permitted here: run as root, or allow datagram ICMP with "        \
                  "sysctl net.ipv4.ping_group_range"
