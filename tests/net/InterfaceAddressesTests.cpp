// This machine's interface addresses: loopback is listed and marked, and the IPv6 list
// agrees with the kernel's own table (/proc/net/if_inet6).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/net/Hex.h"
#include "platform/net/InterfaceAddresses.h"

TEST(InterfaceAddressesTest, LoopbackIsListedAndMarked) {
  auto list = net::interfaceAddresses();
  ASSERT_TRUE(list) << list.error().describe();
  bool loopbackV4 = false;
  for (const auto& a : *list) {
    SCOPED_TRACE(a.interfaceName + " " + a.address.text());
    EXPECT_FALSE(a.interfaceName.empty());
    ASSERT_NE(a.address.family(), net::IpFamily::Unknown);
    if (a.address.text() == "127.0.0.1") {
      EXPECT_TRUE(a.isLoopback);
      loopbackV4 = true;
    }
    if (a.address.text() == "::1") {
      EXPECT_TRUE(a.isLoopback);
    }
    // The check runs one way: a non-zero scope requires the fe80: prefix, but a link-local address
    // without a scope is not rejected. rfind with position 0 matches only at the start of the
    // text.
    if (a.address.scopeId() != 0) {
      EXPECT_EQ(a.address.text().rfind("fe80:", 0), 0u) << "only link-local IPv6 addresses carry a zone";
    }
  }
  EXPECT_TRUE(loopbackV4);
}

TEST(InterfaceAddressesTest, IPv6AddressesMatchTheKernelTable) {
  // "00000000000000000000000000000001 01 80 10 80       lo": address, index, prefix, scope,
  // flags, interface name.
  std::ifstream in("/proc/net/if_inet6");
  if (!in) GTEST_SKIP() << "IPv6 is disabled on this machine (no /proc/net/if_inet6)";
  std::vector<std::pair<std::string, std::string>> kernel;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string hex, index, prefix, scope, flags, name;
    // The extraction skips the padding before the name; a line with fewer than six fields is
    // ignored.
    if (!(words >> hex >> index >> prefix >> scope >> flags >> name)) continue;
    std::array<std::uint8_t, 16> bytes;
    ASSERT_TRUE(net::parseHexBytes(hex, bytes)) << line;
    // Formatting the bytes with the same text() as the listed addresses makes the spellings
    // comparable: 31 zeros and a 1 become "::1". No zone is passed here, so a listed link-local
    // address matches only if its text() omits the zone.
    kernel.emplace_back(name, net::IpAddress::v6(bytes).text());
  }
  auto list = net::interfaceAddresses();
  ASSERT_TRUE(list);
  std::vector<std::pair<std::string, std::string>> listed;
  for (const auto& a : *list) {
    if (a.address.family() == net::IpFamily::V6) listed.emplace_back(a.interfaceName, a.address.text());
  }
  // Neither source promises an order, so both are sorted by name, then address text. Comparing
  // vectors rather than sets also catches an address listed twice.
  std::sort(kernel.begin(), kernel.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, kernel);
}
