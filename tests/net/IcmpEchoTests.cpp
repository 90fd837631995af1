// Echo messages as bytes: layout, the RFC 1071 checksum, the header read back, and the ICMP
// message found behind an IPv4 header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/IcmpEcho.h"

using Bytes = std::vector<std::uint8_t>;

TEST(IcmpEchoTest, MessagesAndTheirChecksum) {
  const Bytes payload = {'p', 'i', 'n', 'g', '!'};  // odd: the checksum pads it
  // Worked sum: 0800 + BEEF + 0102 + 7069 + 6E67 + 2100 (the last byte padded with zero) = 1C7C1,
  // which folds to C7C2; the complement 383D goes into bytes 2 and 3.
  const Bytes v4 = net::icmpEchoMessage(net::kIcmpEchoRequestV4, 0xBEEF, 0x0102, payload, net::IcmpChecksum::Computed);
  ASSERT_EQ(v4.size(), net::kIcmpHeaderSize + payload.size());
  EXPECT_EQ(Bytes(v4.begin(), v4.begin() + 2), (Bytes{8, 0}));
  // Identifier and sequence number are in network byte order. Each has two different bytes, so a
  // swap would show.
  EXPECT_EQ(Bytes(v4.begin() + 4, v4.begin() + 8), (Bytes{0xBE, 0xEF, 0x01, 0x02}));
  EXPECT_EQ(Bytes(v4.begin() + 8, v4.end()), payload);
  EXPECT_EQ(net::internetChecksum(v4), 0) << "a message carrying its checksum sums to zero";
  // Leaving out the checksum field at offset 2 gives the same sum as when the message was built,
  // hence the stored value.
  EXPECT_EQ(net::readU16BigEndian(&v4[2]), net::internetChecksum(v4, 2));

  const auto header = net::readIcmpEchoHeader(v4);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->type, 8);
  EXPECT_EQ(header->code, 0);
  EXPECT_EQ(header->checksum, net::readU16BigEndian(&v4[2]));
  EXPECT_EQ(header->identifier, 0xBEEF);
  EXPECT_EQ(header->sequenceNumber, 0x0102);
  // Seven bytes are one short of the eight-byte header.
  EXPECT_FALSE(net::readIcmpEchoHeader(std::span(v4).first(7)));

  // The ICMPv6 checksum also covers a pseudo-header with the source and destination addresses, so
  // it can't be computed from the message alone.
  const Bytes v6 = net::icmpEchoMessage(net::kIcmpEchoRequestV6, 1, 2, payload, net::IcmpChecksum::LeftToKernel);
  EXPECT_EQ(v6[0], 128);
  EXPECT_EQ(net::readU16BigEndian(&v6[2]), 0) << "the kernel fills in the ICMPv6 checksum";

  // RFC 1071 section 3: these words sum to 0xddf2, the checksum is its complement.
  EXPECT_EQ(net::internetChecksum(Bytes{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}),
            static_cast<std::uint16_t>(~0xddf2));
  // A lone byte counts as the high half of its word: 0x01 becomes 0x0100, not 0x0001.
  EXPECT_EQ(net::internetChecksum(Bytes{0x01}), static_cast<std::uint16_t>(~0x0100));
  EXPECT_EQ(net::internetChecksum(Bytes{}), 0xffff);
  // A carry out of the top folds back in: 0xffff + 0x0002 = 0x0002 after folding.
  EXPECT_EQ(net::internetChecksum(Bytes{0xff, 0xff, 0x00, 0x02}), static_cast<std::uint16_t>(~0x0002));
}

TEST(IcmpEchoTest, MessageOffsetBehindAnIPv4Header) {
  // Builds a zeroed packet with just the fields that matter here: byte 0 holds the version in its
  // high four bits and the header length in 32-bit words in its low four, and byte 9 the protocol.
  // The size checks allow packets too short for either.
  auto packet = [](std::uint8_t versionAndLength, std::uint8_t protocol, std::size_t size) {
    Bytes p(size, 0);
    if (!p.empty()) p[0] = versionAndLength;
    if (p.size() > 9) p[9] = protocol;
    return p;
  };
  struct Row {
    const char* name;
    Bytes packet;
    std::optional<std::size_t> offset;
  };
  // A packet passes when its header length plus eight bytes of ICMP header fit. 0x46 means 6 * 4 =
  // 24, so 32 bytes are just enough and 31 are not; 0x44 means 16, below the 20-byte minimum.
  const Row rows[] = {
      {"plain 20-byte header", packet(0x45, 1, 28), 20},
      {"header with options", packet(0x46, 1, 32), 24},
      {"largest header", packet(0x4f, 1, 68), 60},
      {"options leave no room for the ICMP header", packet(0x46, 1, 31), std::nullopt},
      {"header length past the end", packet(0x4f, 1, 30), std::nullopt},
      {"header length below 20", packet(0x44, 1, 28), std::nullopt},
      {"UDP", packet(0x45, 17, 28), std::nullopt},
      {"IPv6 version", packet(0x65, 1, 28), std::nullopt},
      {"too short", packet(0x45, 1, 27), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(net::icmpOffsetInIPv4Packet(row.packet), row.offset) << row.name;
  }
}
