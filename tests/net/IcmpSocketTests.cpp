// ICMP echo sockets against the kernel's own replies on loopback: the kind open() picks
// follows what the system permits (sysctl net.ipv4.ping_group_range for datagram sockets,
// CAP_NET_RAW for raw ones), the raw socket's filter and IPv4 header, and the datagram
// socket's identifier, which is also tried in a private network namespace where the test
// may admit its own group.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/IcmpEcho.h"
#include "platform/net/IcmpSocket.h"
#include "platform/net/InterfaceAddresses.h"

using net::IcmpSocket;
using net::IcmpSocketKind;
using net::IpAddress;
using net::IpFamily;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint16_t kIdentifier = 0x4B57;

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What this process may open, read from the system, with the reason in words.
struct Permissions {
  bool pingSockets = false;
  bool rawSockets = false;
  std::string why;
};

Permissions permissions() {
  Permissions p;
  const std::string range = readText("/proc/sys/net/ipv4/ping_group_range");
  long low = 1, high = 0;
  std::istringstream(range) >> low >> high;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  groups.push_back(getgid());
  for (gid_t g : groups) {
    if (low <= static_cast<long>(g) && static_cast<long>(g) <= high) p.pingSockets = true;
  }
  const std::string status = readText("/proc/self/status");
  const auto at = status.find("CapEff:");
  if (at != std::string::npos) {
    const unsigned long long caps = std::stoull(status.substr(at + 7), nullptr, 16);
    p.rawSockets = (caps >> 13) & 1;  // CAP_NET_RAW
  }
  p.why = "sysctl net.ipv4.ping_group_range is \"" + std::to_string(low) + " " + std::to_string(high) +
          "\" for group " + std::to_string(getgid());
  p.why += p.pingSockets ? " (datagram sockets allowed)" : " (datagram sockets refused)";
  p.why += p.rawSockets ? "; CAP_NET_RAW held" : "; no CAP_NET_RAW for raw sockets";
  return p;
}

bool hasAddress(const char* text) {
  auto list = net::interfaceAddresses();
  if (!list) return false;
  for (const auto& a : *list) {
    if (a.address.text() == text) return true;
  }
  return false;
}

struct Reply {
  net::IcmpEchoHeader header;
  Bytes payload;
  IpAddress from;
  std::size_t icmpOffset = 0;
  std::vector<std::uint8_t> typesSeen;  // of every datagram read, the reply last
};

// Sends one echo request with the socket's identifier and reads until its reply, for at most
// five seconds. Fails the test and returns nothing when none comes.
std::optional<Reply> ping(IcmpSocket& socket, const IpAddress& to, std::uint16_t sequence) {
  const bool v6 = socket.family() == IpFamily::V6;
  const Bytes payload = {'k', 'w', 'l', static_cast<std::uint8_t>(sequence)};
  const Bytes request = net::icmpEchoMessage(v6 ? net::kIcmpEchoRequestV6 : net::kIcmpEchoRequestV4,
                                             socket.identifier(), sequence, payload,
                                             v6 ? net::IcmpChecksum::LeftToKernel : net::IcmpChecksum::Computed);
  auto sent = socket.send(request, to);
  EXPECT_TRUE(sent) << sent.error().describe();
  if (!sent) return std::nullopt;
  EXPECT_EQ(*sent, request.size());

  Reply reply;
  Bytes buffer(2048);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    pollfd p{socket.fd(), POLLIN, 0};
    const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
    if (poll(&p, 1, static_cast<int>(leftMs) + 1) <= 0) continue;
    auto received = socket.receive(buffer);
    EXPECT_TRUE(received) << received.error().describe();
    if (!received) return std::nullopt;
    if (!*received) continue;
    const std::span<const std::uint8_t> datagram(buffer.data(), (*received)->size);
    std::size_t offset = 0;
    if (socket.deliversIPv4Header()) {
      auto found = net::icmpOffsetInIPv4Packet(datagram);
      if (!found) continue;
      offset = *found;
    }
    const auto message = datagram.subspan(offset);
    auto header = net::readIcmpEchoHeader(message);
    if (!header) continue;
    reply.typesSeen.push_back(header->type);
    if (header->type != (v6 ? net::kIcmpEchoReplyV6 : net::kIcmpEchoReplyV4) ||
        header->identifier != socket.identifier() || header->sequenceNumber != sequence) {
      continue;  // another pinger's reply on a raw socket
    }
    reply.header = *header;
    reply.payload.assign(message.begin() + net::kIcmpHeaderSize, message.end());
    reply.from = (*received)->from;
    reply.icmpOffset = offset;
    return reply;
  }
  ADD_FAILURE() << "no echo reply from " << to.text() << " within 5 s";
  return std::nullopt;
}

// Pings `to` twice and checks that each reply echoes its request from that address.
void expectEchoes(IcmpSocket& socket, const IpAddress& to) {
  for (std::uint16_t sequence : {1, 2}) {
    SCOPED_TRACE("sequence " + std::to_string(sequence));
    auto reply = ping(socket, to, sequence);
    if (!reply) return;
    EXPECT_EQ(reply->from, to);
    EXPECT_EQ(reply->payload, (Bytes{'k', 'w', 'l', static_cast<std::uint8_t>(sequence)}));
    EXPECT_EQ(reply->icmpOffset, socket.deliversIPv4Header() ? 20u : 0u);
  }
}

struct LoopbackRow {
  IpFamily family;
  const char* address;
};
constexpr LoopbackRow kLoopback[] = {{IpFamily::V4, "127.0.0.1"}, {IpFamily::V6, "::1"}};

}  // namespace

TEST(IcmpSocketTest, OpensWhatTheSystemPermitsAndPingsLoopback) {
  const Permissions allowed = permissions();
  for (const auto& row : kLoopback) {
    SCOPED_TRACE(row.address);
    if (!hasAddress(row.address)) continue;  // no IPv6 on loopback here
    auto socket = IcmpSocket::open(row.family, kIdentifier);
    if (!allowed.pingSockets && !allowed.rawSockets) {
      ASSERT_FALSE(socket);
      EXPECT_NE(socket.error().message.find("datagram"), std::string::npos) << socket.error().message;
      GTEST_SKIP() << "ICMP sockets are not permitted here: " << allowed.why << " (" << socket.error().message << ")";
    }
    ASSERT_TRUE(socket) << socket.error().describe() << "; " << allowed.why;
    EXPECT_EQ(socket->kind(), allowed.pingSockets ? IcmpSocketKind::Datagram : IcmpSocketKind::Raw) << allowed.why;
    EXPECT_EQ(socket->family(), row.family);
    expectEchoes(*socket, *IpAddress::parse(row.address));
  }
}

TEST(IcmpSocketTest, RawSocketSeesOnlyEchoRepliesAndTheIPv4Header) {
  const Permissions allowed = permissions();
  if (!allowed.rawSockets) GTEST_SKIP() << "raw ICMP sockets are not permitted here: " << allowed.why;
  for (const auto& row : kLoopback) {
    SCOPED_TRACE(row.address);
    if (!hasAddress(row.address)) continue;
    auto socket = IcmpSocket::open(row.family, kIdentifier, IcmpSocketKind::Raw);
    ASSERT_TRUE(socket) << socket.error().describe();
    EXPECT_EQ(socket->kind(), IcmpSocketKind::Raw);
    EXPECT_EQ(socket->identifier(), kIdentifier) << "a raw socket sends the identifier it is given";
    EXPECT_EQ(socket->deliversIPv4Header(), row.family == IpFamily::V4);
    expectEchoes(*socket, *IpAddress::parse(row.address));
    // Without the filter the socket would read our own request to loopback first.
    auto reply = ping(*socket, *IpAddress::parse(row.address), 3);
    ASSERT_TRUE(reply);
    for (std::uint8_t type : reply->typesSeen) {
      EXPECT_EQ(type, row.family == IpFamily::V4 ? net::kIcmpEchoReplyV4 : net::kIcmpEchoReplyV6);
    }
  }
}

TEST(IcmpSocketTest, ForcedKindAndUnknownFamilyFailWithTheReason) {
  const Permissions allowed = permissions();
  auto datagram = IcmpSocket::open(IpFamily::V4, kIdentifier, IcmpSocketKind::Datagram);
  EXPECT_EQ(datagram.ok(), allowed.pingSockets) << allowed.why;
  if (!datagram) {
    EXPECT_EQ(datagram.error().domain, net::kPosixErrorDomain);
    EXPECT_EQ(datagram.error().code, EACCES);
  }
  auto unknown = IcmpSocket::open(IpFamily::Unknown, kIdentifier);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, EAFNOSUPPORT);

  // A socket that is gone sends and reads nothing; moving one hands over its descriptor.
  auto opened = IcmpSocket::open(IpFamily::V4, kIdentifier);
  if (!opened) GTEST_SKIP() << "ICMP sockets are not permitted here: " << allowed.why;
  IcmpSocket moved = std::move(opened).value();
  const int fd = moved.fd();
  EXPECT_GE(fd, 0);
  IcmpSocket target = std::move(moved);
  EXPECT_EQ(target.fd(), fd);
  EXPECT_EQ(moved.fd(), -1);  // the moved-from socket is what is checked here
  Bytes buffer(64);
  auto sent = moved.send(Bytes{8, 0, 0, 0, 0, 0, 0, 0}, *IpAddress::parse("127.0.0.1"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().code, EBADF);
  EXPECT_FALSE(moved.receive(buffer));
  auto wrongFamily = target.send(Bytes{8, 0, 0, 0, 0, 0, 0, 0}, *IpAddress::parse("::1"));
  ASSERT_FALSE(wrongFamily);
  EXPECT_EQ(wrongFamily.error().code, EAFNOSUPPORT);
}

// Runs `body` on a thread of its own in a fresh network namespace (loopback up, its own
// ping_group_range), so the datagram path can be tried wherever the process may create one
// without touching the machine's settings. Returns why it could not, or empty.
std::string inPrivateNetworkNamespace(const std::function<void()>& body) {
  std::string why;
  std::thread([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      why = std::string("cannot create a network namespace: ") + std::strerror(errno);
      return;
    }
    char mine[64] = {}, process[64] = {};
    if (readlink("/proc/thread-self/ns/net", mine, sizeof mine - 1) <= 0 ||
        readlink("/proc/self/ns/net", process, sizeof process - 1) <= 0 || std::string(mine) == process) {
      why = "the thread did not get a network namespace of its own";
      return;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0) close(fd);
    if (!up) {
      why = std::string("cannot bring up loopback in the namespace: ") + std::strerror(errno);
      return;
    }
    body();
  }).join();
  return why;
}

bool setPingGroupRange(const std::string& range) {
  std::ofstream out("/proc/sys/net/ipv4/ping_group_range");
  out << range << "\n";
  out.flush();
  return static_cast<bool>(out);
}

TEST(IcmpSocketTest, DatagramSocketReportsTheIdentifierTheKernelUses) {
  const std::string hostRange = readText("/proc/sys/net/ipv4/ping_group_range");
  const bool rawAllowed = permissions().rawSockets;
  const std::string why = inPrivateNetworkNamespace([&] {
    const std::string group = std::to_string(getgid());
    ASSERT_TRUE(setPingGroupRange(group + " " + group));
    for (const auto& row : kLoopback) {
      SCOPED_TRACE(row.address);
      if (!hasAddress(row.address)) continue;
      const auto to = *IpAddress::parse(row.address);
      auto first = IcmpSocket::open(row.family, kIdentifier);
      ASSERT_TRUE(first) << first.error().describe();
      EXPECT_EQ(first->kind(), IcmpSocketKind::Datagram);
      EXPECT_EQ(first->identifier(), kIdentifier);
      EXPECT_FALSE(first->deliversIPv4Header());
      // Identifier 0 leaves the choice to the kernel, and the socket reports its choice:
      // the replies carry that one.
      auto second = IcmpSocket::open(row.family, 0, IcmpSocketKind::Datagram);
      ASSERT_TRUE(second) << second.error().describe();
      EXPECT_NE(second->identifier(), 0);
      EXPECT_NE(second->identifier(), kIdentifier);
      expectEchoes(*first, to);
      expectEchoes(*second, to);
      // Each socket reads its own replies and nothing else.
      for (IcmpSocket* socket : {&*first, &*second}) {
        auto reply = ping(*socket, to, 9);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->typesSeen.size(), 1u);
      }
    }
    // Once the group is no longer admitted, open() falls back to a raw socket.
    ASSERT_TRUE(setPingGroupRange("1 0"));
    auto fallback = IcmpSocket::open(IpFamily::V4, kIdentifier);
    if (rawAllowed) {
      ASSERT_TRUE(fallback) << fallback.error().describe();
      EXPECT_EQ(fallback->kind(), IcmpSocketKind::Raw);
      expectEchoes(*fallback, *IpAddress::parse("127.0.0.1"));
    } else {
      ASSERT_FALSE(fallback);
    }
  });
  EXPECT_EQ(readText("/proc/sys/net/ipv4/ping_group_range"), hostRange) << "the machine's setting is untouched";
  if (!why.empty()) GTEST_SKIP() << why;
}
