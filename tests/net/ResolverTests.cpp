// Name servers from resolver configuration text and files, and host lookups that stay on
// this machine (literals, "localhost") or fail at once (the reserved ".invalid" domain).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/net/HostLookup.h"
#include "platform/net/ResolverConfiguration.h"
#include "tests/support/TestEnvironment.h"

using Strings = std::vector<std::string>;

TEST(ResolverConfigurationTest, NameServerEntriesAsWritten) {
  const std::string text =
      "# written by the network manager\n"
      "search example.org\n"
      "nameserver 10.0.0.53\n"
      "nameserver\t2001:4860:4860:0000:0000:0000:0000:8888\r\n"
      "nameserver fe80::1%eth0\n"
      "; nameserver 9.9.9.9\n"
      "#nameserver 9.9.9.10\n"
      "nameservers 9.9.9.11\n"
      "nameserver not-an-address\n"
      "nameserver\n"
      "options ndots:2\n"
      "\v\fnameserver 1.1.1.1  # trailing";
  EXPECT_EQ(net::nameServerEntries(text), (Strings{"10.0.0.53", "2001:4860:4860:0000:0000:0000:0000:8888",
                                                   "fe80::1%eth0", "not-an-address", "1.1.1.1"}));
  EXPECT_TRUE(net::nameServerEntries("").empty());

  kwltest::TempDataRoot dir;
  const std::string path = dir.path() + "/resolv.conf";
  std::ofstream(path) << "nameserver 192.0.2.53\nnameserver ::1\n";
  EXPECT_EQ(net::readNameServerEntries(path), (Strings{"192.0.2.53", "::1"}));
  EXPECT_EQ(net::readNameServerEntries(dir.path() + "/missing"), std::nullopt);
}

TEST(HostLookupTest, AddressesOfLocalNamesAndLiterals) {
  auto texts = [](const std::string& host, net::IpFamily family) {
    Strings out;
    auto found = net::lookUpHost(host, family);
    EXPECT_TRUE(found) << host << ": " << (found ? "" : found.error().describe());
    if (found) {
      for (const auto& a : *found) out.push_back(a.text());
    }
    return out;
  };
  EXPECT_EQ(texts("127.0.0.1", net::IpFamily::Unknown), Strings{"127.0.0.1"});
  EXPECT_EQ(texts("::1", net::IpFamily::Unknown), Strings{"::1"});
  const Strings localhost = texts("localhost", net::IpFamily::V4);
  ASSERT_FALSE(localhost.empty());
  EXPECT_EQ(localhost.front(), "127.0.0.1");
  for (const auto& a : localhost) EXPECT_TRUE(net::isIPv4Literal(a)) << a;

  struct Row {
    const char* host;
    net::IpFamily family;
  };
  for (const Row& row : {Row{"x.invalid", net::IpFamily::Unknown}, Row{"127.0.0.1", net::IpFamily::V6},
                         Row{"", net::IpFamily::Unknown}}) {
    SCOPED_TRACE(row.host);
    auto failed = net::lookUpHost(row.host, row.family);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain, net::kHostLookupErrorDomain);
    EXPECT_NE(failed.error().code, 0);
    EXPECT_FALSE(failed.error().message.empty());
  }
}
