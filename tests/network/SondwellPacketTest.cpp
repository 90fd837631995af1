// Echo request bytes and reply classification, against hand-made datagrams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/SondwellPacket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kId = 0xBEEF;

// An IPv4 header of `headerLength` bytes (protocol ICMP) in front of `icmp`.
Bytes withIPv4Header(const Bytes& icmp, std::size_t headerLength = 20) {
  Bytes packet(headerLength, 0);
  packet[0] = static_cast<std::uint8_t>(0x40 | (headerLength / 4));
  packet[9] = 1;
  packet.insert(packet.end(), icmp.begin(), icmp.end());
  return packet;
}

Bytes reply4(std::uint16_t id, std::uint16_t seq) {
  return SondwellPacket::pingPacket(SondwellPacket::kEchoReplyV4, id, seq, SondwellPacket::defaultPayload(seq), true);
}

SondwellReplyExpectation expectV4(bool header, std::uint16_t next = 5, bool wrapped = false) {
  return {false, header, kId, next, wrapped};
}

}  // namespace

TEST(SondwellPacketTest, DefaultRequestIsSixtyFourBytesWithTheSongAndAValidChecksum) {
  const Bytes payload = SondwellPacket::defaultPayload(3);
  EXPECT_EQ(std::string(payload.begin(), payload.end()),
            std::string(26, ' ') + "96 bottles of beer on the wall");
  const Bytes wrapped = SondwellPacket::defaultPayload(199);
  EXPECT_EQ(std::string(wrapped.begin(), wrapped.end()), std::string(27, ' ') + "0 bottles of beer on the wall");

  const Bytes v4 = SondwellPacket::pingPacket(8, 0x1234, 0x0102, payload, true);
  ASSERT_EQ(v4.size(), 64u);
  EXPECT_EQ(v4[0], 8);
  EXPECT_EQ(v4[1], 0);
  EXPECT_EQ(SondwellPacket::readU16(&v4[4]), 0x1234);
  EXPECT_EQ(SondwellPacket::readU16(&v4[6]), 0x0102);
  // Summing a message that carries its checksum gives zero.
  EXPECT_EQ(SondwellPacket::internetChecksum(v4), 0);
  EXPECT_EQ(SondwellPacket::readU16(&v4[2]), SondwellPacket::internetChecksum(v4, 2));

  const Bytes v6 = SondwellPacket::pingPacket(128, 0x1234, 7, payload, false);
  EXPECT_EQ(v6[0], 128);
  EXPECT_EQ(SondwellPacket::readU16(&v6[2]), 0) << "the kernel fills in the ICMPv6 checksum";
}

TEST(SondwellPacketTest, ChecksumMatchesRfc1071Example) {
  // RFC 1071 section 3's example words sum to 0xddf2; the checksum is its complement.
  const Bytes bytes = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  EXPECT_EQ(SondwellPacket::internetChecksum(bytes), static_cast<std::uint16_t>(~0xddf2));
  // An odd length pads with a zero byte.
  EXPECT_EQ(SondwellPacket::internetChecksum(Bytes{0x01}), static_cast<std::uint16_t>(~0x0100));
}

TEST(SondwellPacketTest, ClassifiesIPv4Datagrams) {
  Bytes badChecksum = withIPv4Header(reply4(kId, 2));
  badChecksum.back() ^= 0xff;
  Bytes wrongProtocol = withIPv4Header(reply4(kId, 2));
  wrongProtocol[9] = 17;
  Bytes hugeHeader = withIPv4Header(reply4(kId, 2));
  hugeHeader[0] = 0x4f;  // claims 60 bytes of header in a 92-byte packet: fine
  Bytes headerPastEnd(30, 0);
  headerPastEnd[0] = 0x4f;  // claims 60 bytes of header in 30 bytes
  headerPastEnd[9] = 1;
  Bytes otherCode = reply4(kId, 2);
  otherCode[1] = 1;
  otherCode[2] = otherCode[3] = 0;
  const std::uint16_t sum = SondwellPacket::internetChecksum(otherCode);
  otherCode[2] = sum >> 8;
  otherCode[3] = sum & 0xff;
  const Bytes unreachable =
      withIPv4Header(SondwellPacket::pingPacket(3, kId, 2, SondwellPacket::defaultPayload(2), true));

  struct Row {
    const char* name;
    Bytes packet;
    bool hasHeader;
    SondwellReplyKind kind;
    std::size_t offset;
  };
  const Row rows[] = {
      {"raw reply", withIPv4Header(reply4(kId, 2)), true, SondwellReplyKind::Valid, 20},
      {"raw reply with options", withIPv4Header(reply4(kId, 2), 24), true, SondwellReplyKind::Valid, 24},
      {"datagram reply without header", reply4(kId, 2), false, SondwellReplyKind::Valid, 0},
      {"our own request on loopback",
       withIPv4Header(SondwellPacket::pingPacket(8, kId, 2, SondwellPacket::defaultPayload(2), true)), true,
       SondwellReplyKind::OwnRequest, 20},
      {"bad checksum", badChecksum, true, SondwellReplyKind::Unexpected, 0},
      {"another identifier", withIPv4Header(reply4(kId + 1, 2)), true, SondwellReplyKind::Unexpected, 0},
      {"sequence not sent yet", withIPv4Header(reply4(kId, 5)), true, SondwellReplyKind::Unexpected, 0},
      {"other type", unreachable, true, SondwellReplyKind::Unexpected, 0},
      {"other code", withIPv4Header(otherCode), true, SondwellReplyKind::Unexpected, 0},
      {"not ICMP", wrongProtocol, true, SondwellReplyKind::Unexpected, 0},
      {"header length past the end", headerPastEnd, true, SondwellReplyKind::Unexpected, 0},
      {"short raw", Bytes(27, 0x45), true, SondwellReplyKind::Unexpected, 0},
      {"short datagram", Bytes(7, 0), false, SondwellReplyKind::Unexpected, 0},
      {"empty", Bytes{}, true, SondwellReplyKind::Unexpected, 0},
      {"raw reply read as datagram", withIPv4Header(reply4(kId, 2)), false, SondwellReplyKind::Unexpected, 0},
  };
  for (const auto& row : rows) {
    // A copy of exactly the datagram's size, so the sanitizer catches any read past it.
    auto* exact = new std::uint8_t[row.packet.size() ? row.packet.size() : 1];
    std::copy(row.packet.begin(), row.packet.end(), exact);
    const auto check = SondwellPacket::validatePingResponsePacket({exact, row.packet.size()}, expectV4(row.hasHeader));
    delete[] exact;
    EXPECT_EQ(check.kind, row.kind) << row.name;
    if (row.kind != SondwellReplyKind::Unexpected) {
      EXPECT_EQ(check.icmpOffset, row.offset) << row.name;
      EXPECT_EQ(check.sequenceNumber, 2) << row.name;
    }
  }
  // A header longer than 20 bytes that still fits is accepted; the option bytes are skipped.
  EXPECT_EQ(SondwellPacket::icmpHeaderOffsetInIPv4Packet(withIPv4Header(reply4(kId, 2), 60)), 60u);
}

TEST(SondwellPacketTest, ClassifiesIPv6Datagrams) {
  const SondwellReplyExpectation expected{true, false, kId, 10, false};
  auto make = [](std::uint8_t type, std::uint16_t id, std::uint16_t seq) {
    return SondwellPacket::pingPacket(type, id, seq, {}, false);
  };
  Bytes otherCode = make(129, kId, 3);
  otherCode[1] = 4;
  struct Row {
    const char* name;
    Bytes packet;
    SondwellReplyKind kind;
  };
  const Row rows[] = {
      {"reply", make(129, kId, 3), SondwellReplyKind::Valid},
      {"our own request", make(128, kId, 3), SondwellReplyKind::OwnRequest},
      {"another identifier", make(129, kId - 1, 3), SondwellReplyKind::Unexpected},
      {"IPv4 reply type", make(0, kId, 3), SondwellReplyKind::Unexpected},
      {"other code", otherCode, SondwellReplyKind::Unexpected},
      {"sequence ahead", make(129, kId, 10), SondwellReplyKind::Unexpected},
      {"short", Bytes{129, 0, 0, 0, 0xBE, 0xEF, 0}, SondwellReplyKind::Unexpected},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SondwellPacket::validatePingResponsePacket(row.packet, expected).kind, row.kind) << row.name;
  }
}

TEST(SondwellPacketTest, SequenceNumbersBeforeAndAfterWrapping) {
  struct Row {
    std::uint16_t sequence, next;
    bool wrapped, valid;
  };
  const Row rows[] = {
      {0, 1, false, true},     {0, 0, false, false},    {5, 5, false, false},  {65534, 65535, false, true},
      {65535, 0, true, true},  {65535, 118, true, true}, {65535, 119, true, false}, {0, 119, true, true},
      {1, 0, true, false},     {200, 10, true, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SondwellPacket::validateSequenceNumber(r.sequence, r.next, r.wrapped), r.valid)
        << r.sequence << " next " << r.next << (r.wrapped ? " wrapped" : "");
  }
}
