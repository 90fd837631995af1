// Addresses as values: literal checks, standard text, IPv4-mapped addresses, the system's
// socket-address form; and the hexadecimal readers the kernel tables need.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "platform/net/Hex.h"
#include "platform/net/IpAddress.h"

using net::IpAddress;
using net::IpFamily;

TEST(IpAddressTest, LiteralChecks) {
  struct Row {
    std::string text;
    bool v4;
    bool v6;
  };
  const Row rows[] = {
      {"127.0.0.1", true, false},
      {"0.0.0.0", true, false},
      {"255.255.255.255", true, false},
      {"256.0.0.1", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"01.2.3.4", false, false},
      {" 1.2.3.4", false, false},
      {"1.2.3.4 ", false, false},
      {std::string("1.2.3.4\0junk", 12), false, false},
      {"", false, false},
      {"localhost", false, false},
      {"::1", false, true},
      {"::", false, true},
      {"2001:DB8::1", false, true},
      {"::ffff:192.0.2.1", false, true},
      {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", false, true},  // the longest form
      {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.2555", false, false},
      {"fe80::1%eth0", false, false},
      {"[::1]", false, false},
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"2001:db8::1::2", false, false},
      {"12345::1", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("\"" + row.text + "\"");
    EXPECT_EQ(net::isIPv4Literal(row.text), row.v4);
    EXPECT_EQ(net::isIPv6Literal(row.text), row.v6);
    EXPECT_EQ(net::isIpLiteral(row.text), row.v4 || row.v6);
    EXPECT_EQ(IpAddress::parse(row.text).has_value(), row.v4 || row.v6);
  }
}

TEST(IpAddressTest, StandardTextAndMappedAddresses) {
  struct Row {
    const char* literal;
    IpFamily family;
    const char* text;
    bool mapped;
    const char* unmappedText;
  };
  const Row rows[] = {
      {"10.0.0.1", IpFamily::V4, "10.0.0.1", false, "10.0.0.1"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", IpFamily::V6, "2001:db8::1", false, "2001:db8::1"},
      {"::ffff:192.0.2.1", IpFamily::V6, "::ffff:192.0.2.1", true, "192.0.2.1"},
      {"::1", IpFamily::V6, "::1", false, "::1"},
      {"::fffe:192.0.2.1", IpFamily::V6, "::fffe:c000:201", false, "::fffe:c000:201"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.literal);
    auto a = IpAddress::parse(row.literal);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->family(), row.family);
    EXPECT_EQ(a->bytes().size(), row.family == IpFamily::V4 ? 4u : 16u);
    EXPECT_EQ(a->text(), row.text);
    EXPECT_EQ(a->isV4Mapped(), row.mapped);
    EXPECT_EQ(a->unmapped().text(), row.unmappedText);
    EXPECT_EQ(a->unmapped().family(), row.mapped ? IpFamily::V4 : row.family);
  }
  EXPECT_EQ(IpAddress().text(), "");
  EXPECT_TRUE(IpAddress().bytes().empty());
  EXPECT_FALSE(*IpAddress::parse("10.0.0.1") == *IpAddress::parse("::ffff:10.0.0.1"));
}

TEST(IpAddressTest, SocketAddressForm) {
  const auto v4 = *IpAddress::parse("192.0.2.7");
  const auto bytes4 = v4.socketAddress(8080);
  ASSERT_EQ(bytes4.size(), sizeof(sockaddr_in));
  sockaddr_in in4;
  std::memcpy(&in4, bytes4.data(), sizeof in4);
  EXPECT_EQ(in4.sin_family, AF_INET);
  EXPECT_EQ(ntohs(in4.sin_port), 8080);
  EXPECT_EQ(ntohl(in4.sin_addr.s_addr), 0xC0000207u);
  EXPECT_EQ(IpAddress::fromSocketAddress(bytes4), v4);

  // The zone travels through the socket address but does not make two addresses differ.
  std::array<std::uint8_t, 16> fe80{};
  fe80[0] = 0xfe;
  fe80[1] = 0x80;
  fe80[15] = 1;
  const auto linkLocal = IpAddress::v6(fe80, 3);
  const auto bytes6 = linkLocal.socketAddress(443);
  ASSERT_EQ(bytes6.size(), sizeof(sockaddr_in6));
  sockaddr_in6 in6;
  std::memcpy(&in6, bytes6.data(), sizeof in6);
  EXPECT_EQ(in6.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(in6.sin6_port), 443);
  EXPECT_EQ(in6.sin6_scope_id, 3u);
  const auto back = IpAddress::fromSocketAddress(bytes6);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text(), "fe80::1");
  EXPECT_EQ(back->scopeId(), 3u);
  EXPECT_EQ(*back, *IpAddress::parse("fe80::1"));

  // Too short for its family, another family, nothing at all.
  EXPECT_FALSE(IpAddress::fromSocketAddress(std::span(bytes6).first(sizeof(sockaddr_in6) - 1)));
  EXPECT_FALSE(IpAddress::fromSocketAddress(std::span(bytes4).first(sizeof(sockaddr_in) - 1)));
  auto unix = bytes4;
  const sa_family_t local = AF_UNIX;
  std::memcpy(unix.data(), &local, sizeof local);
  EXPECT_FALSE(IpAddress::fromSocketAddress(unix));
  EXPECT_FALSE(IpAddress::fromSocketAddress({}));
  EXPECT_TRUE(IpAddress().socketAddress().empty());
}

TEST(HexTest, DigitsBytesAndNumbers) {
  EXPECT_EQ(net::hexDigitValue('0'), 0);
  EXPECT_EQ(net::hexDigitValue('a'), 10);
  EXPECT_EQ(net::hexDigitValue('F'), 15);
  EXPECT_EQ(net::hexDigitValue('g'), -1);
  EXPECT_EQ(net::hexDigitValue(' '), -1);

  struct BytesRow {
    const char* text;
    std::size_t size;
    bool ok;
    std::array<std::uint8_t, 4> bytes;
  };
  const BytesRow bytesRows[] = {
      {"0100007F", 4, true, {0x01, 0x00, 0x00, 0x7f}},
      {"deadBEEF", 4, true, {0xde, 0xad, 0xbe, 0xef}},
      {"0100007", 4, false, {}},    // odd length
      {"0100007F00", 4, false, {}},  // too long
      {"01X0007F", 4, false, {}},
      {"", 0, true, {}},
  };
  for (const auto& row : bytesRows) {
    SCOPED_TRACE(row.text);
    std::array<std::uint8_t, 4> out{};
    EXPECT_EQ(net::parseHexBytes(row.text, std::span(out).first(row.size)), row.ok);
    if (row.ok) {
      EXPECT_EQ(out, row.bytes);
    }
  }

  struct NumberRow {
    const char* text;
    std::size_t maxDigits;
    std::optional<std::uint32_t> value;
  };
  const NumberRow numberRows[] = {
      {"0F8F", 4, 0x0F8F}, {"01", 2, 1}, {"a", 2, 10}, {"FFFFFFFF", 8, 0xFFFFFFFF}, {"10000", 4, std::nullopt},
      {"", 4, std::nullopt}, {"-1", 4, std::nullopt}, {"1 ", 4, std::nullopt}, {"123456789", 9, std::nullopt},
  };
  for (const auto& row : numberRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(net::parseHexNumber(row.text, row.maxDigits), row.value);
  }
}
