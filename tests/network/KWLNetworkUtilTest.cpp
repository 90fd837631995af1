// Network utilities: resolver configuration, TCP tables, interface addresses; parsers on
// text tables and the live calls on this machine's loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "network/KWLNetworkUtil.h"
#include "tests/support/TestEnvironment.h"

namespace {

using Strings = std::vector<std::string>;

// Restores the utility's configuration after a test changes it.
struct UtilSettingsScope {
  ~UtilSettingsScope() {
    KWLNetworkUtil::setIPv6InterfaceNames({});
    KWLNetworkUtil::setResolverConfigurationPath("/etc/resolv.conf");
    KWLNetworkUtil::setProcNetPath("/proc/net");
  }
};

// A TCP connection on loopback that stays established for the object's life.
struct LoopbackConnection {
  int listener = -1, client = -1, server = -1;
  LoopbackConnection() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return;
    }
    client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    server = accept(listener, nullptr, nullptr);
  }
  ~LoopbackConnection() {
    for (int fd : {server, client, listener}) {
      if (fd >= 0) close(fd);
    }
  }
  bool ok() const { return server >= 0; }
};

}  // namespace

TEST(KWLNetworkUtilTest, DnsServersFromTheResolverConfiguration) {
  const std::string text =
      "# written by the network manager\n"
      "search example.org\n"
      "nameserver 10.0.0.53\n"
      "nameserver\t2001:4860:4860:0000:0000:0000:0000:8888\r\n"
      "nameserver fe80::1%eth0\n"
      "; nameserver 9.9.9.9\n"
      "nameserver not-an-address\n"
      "nameserver\n"
      "options ndots:2\n"
      "  nameserver 1.1.1.1  # trailing";
  EXPECT_EQ(KWLNetworkUtil::dnsIPsFromResolverConfiguration(text),
            (Strings{"10.0.0.53", "2001:4860:4860::8888", "fe80::1", "1.1.1.1"}));
  EXPECT_TRUE(KWLNetworkUtil::dnsIPsFromResolverConfiguration("").empty());

  UtilSettingsScope restore;
  kwltest::TempDataRoot dir;
  const std::string path = dir.path() + "/resolv.conf";
  std::ofstream(path) << "nameserver 192.0.2.53\nnameserver ::1\n";
  KWLNetworkUtil::setResolverConfigurationPath(path);
  EXPECT_EQ(KWLNetworkUtil::getDNSIPs(), (Strings{"192.0.2.53", "::1"}));
  KWLNetworkUtil::setResolverConfigurationPath(dir.path() + "/missing");
  EXPECT_TRUE(KWLNetworkUtil::getDNSIPs().empty());
}

TEST(KWLNetworkUtilTest, EstablishedForeignAddressesOfTheTcpTables) {
  const std::string tcp4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000:07E8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 2118\n"
      "   1: 0100007F:E861 0100007F:0F8F 01 00000000:00000000 00:00000000 00000000     0        0 4242\n"
      "   2: 0200A8C0:E862 0A01A8C0:0050 01 00000000:00000000 00:00000000 00000000     0        0 4243\n"
      "   3: 0100007F:E863 0100007F:C81C 06 00000000:00000000 03:00000D82 00000000     0        0 0\n"
      "   4: garbage line\n"
      "   5: 0100007F:E864 XYZ0007F:0050 01\n"
      "   6: 0100007F:E865 0100007F 01\n";
  EXPECT_EQ(KWLNetworkUtil::establishedForeignAddresses(tcp4, false), (Strings{"127.0.0.1", "192.168.1.10"}));

  const std::string tcp6 =
      "  sl  local_address                         remote_address                        st tx_queue\n"
      "   0: 00000000000000000000000001000000:1F90 00000000000000000000000001000000:E000 01 00000000:00000000\n"
      "   1: 0000000000000000FFFF00000100007F:1F90 0000000000000000FFFF00000100007F:E001 01 00000000:00000000\n"
      "   2: 00000000000000000000000000000000:1F90 B80D0120000000000000000001000000:0050 01 00000000:00000000\n"
      "   3: 00000000000000000000000000000000:1F90 B80D0120000000000000000002000000:0050 0A 00000000:00000000\n"
      "   4: 00000000000000000000000000000000:1F90 B80D01200000000000000000:0050 01 00000000:00000000\n";
  EXPECT_EQ(KWLNetworkUtil::establishedForeignAddresses(tcp6, true), (Strings{"::1", "127.0.0.1", "2001:db8::1"}));
  EXPECT_TRUE(KWLNetworkUtil::establishedForeignAddresses("", true).empty());

  // Table order decides, then the resolved order.
  EXPECT_EQ(KWLNetworkUtil::firstConnectedAddress({"10.0.0.1", "10.0.0.2"}, {"10.0.0.2", "10.0.0.1"}), "10.0.0.1");
  EXPECT_EQ(KWLNetworkUtil::firstConnectedAddress({"10.0.0.3"}, {"10.0.0.2"}), std::nullopt);
}

TEST(KWLNetworkUtilTest, ConnectedAddressOfAHostOnThisMachine) {
  LoopbackConnection connection;
  ASSERT_TRUE(connection.ok());
  EXPECT_EQ(KWLNetworkUtil::parseIPV6Network("127.0.0.1", 1935), "127.0.0.1");
  EXPECT_EQ(KWLNetworkUtil::parseIPV6Network("127.0.0.1", 0), "127.0.0.1") << "the port is not used";
  EXPECT_EQ(KWLNetworkUtil::parseIPV6Network("198.51.100.7", 1935), std::nullopt) << "no connection to it";
  EXPECT_EQ(KWLNetworkUtil::parseIPV6Network("x.invalid", 1935), std::nullopt);

  UtilSettingsScope restore;
  kwltest::TempDataRoot emptyDir;
  KWLNetworkUtil::setProcNetPath(emptyDir.path());
  EXPECT_EQ(KWLNetworkUtil::parseIPV6Network("127.0.0.1", 1935), std::nullopt) << "tables unreadable";
}

TEST(KWLNetworkUtilTest, RoutableIPv6OnTheWatchedInterfaces) {
  using A = KWLNetworkUtil::InterfaceAddress;
  struct Row {
    const char* name;
    std::vector<A> addresses;
    Strings watched;
    bool expected;
  };
  const Row rows[] = {
      {"IPv4 and a global IPv6", {{"wlan0", AF_INET, "192.168.1.2"}, {"wlan0", AF_INET6, "2001:db8::2"}}, {}, true},
      {"only link-local", {{"wlan0", AF_INET6, "fe80::1"}, {"wlan0", AF_INET, "10.0.0.2"}}, {}, false},
      {"link-local in capitals", {{"wlan0", AF_INET6, "FE80::1"}}, {}, false},
      {"only IPv4", {{"eth0", AF_INET, "10.0.0.2"}}, {}, false},
      {"no interfaces", {}, {}, false},
      {"global IPv6 on an interface not watched", {{"eth1", AF_INET6, "2001:db8::2"}}, {"wlan0", "wwan0"}, false},
      {"global IPv6 on a watched interface", {{"wwan0", AF_INET6, "2001:db8::2"}}, {"wlan0", "wwan0"}, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KWLNetworkUtil::hasRoutableIPv6(row.addresses, row.watched), row.expected) << row.name;
  }
}

TEST(KWLNetworkUtilTest, InterfaceNamesAreConfigurable) {
  UtilSettingsScope restore;
  KWLNetworkUtil::setIPv6InterfaceNames({"lo"});
  bool loopbackHasIPv6 = false;
  for (const auto& a : KWLNetworkUtil::interfaceAddresses()) {
    if (a.name == "lo" && a.family == AF_INET6 && a.text == "::1") loopbackHasIPv6 = true;
  }
  if (!loopbackHasIPv6) GTEST_SKIP() << "loopback has no IPv6 address here";
  EXPECT_TRUE(KWLNetworkUtil::isIPV6Network());
  KWLNetworkUtil::setIPv6InterfaceNames({"no-such-interface"});
  EXPECT_FALSE(KWLNetworkUtil::isIPV6Network());
  // By default loopback never counts.
  KWLNetworkUtil::setIPv6InterfaceNames({});
  for (const auto& a : KWLNetworkUtil::interfaceAddresses()) EXPECT_NE(a.name, "lo");
}

TEST(KWLNetworkUtilTest, FormatsAddresses) {
  in_addr v4{};
  inet_pton(AF_INET, "10.1.2.3", &v4);
  EXPECT_EQ(KWLNetworkUtil::formatIPV4Address(v4), "10.1.2.3");
  in6_addr v6{};
  inet_pton(AF_INET6, "2001:0db8:0000:0000:0000:0000:0000:0001", &v6);
  EXPECT_EQ(KWLNetworkUtil::formatIPV6Address(v6), "2001:db8::1");
}
