#include "network/SondwellPacket.h"

#include <cstdio>

namespace {

void writeU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v & 0xff);
}

SondwellReplyCheck unexpected() { return {SondwellReplyKind::Unexpected, 0, 0}; }

// Checks an ICMP message that starts at `offset` of `packet` (at least a header's worth).
SondwellReplyCheck checkMessage(std::span<const std::uint8_t> packet, std::size_t offset, bool verifyChecksum,
                                std::uint8_t requestType, std::uint8_t replyType,
                                const SondwellReplyExpectation& expected) {
  auto message = packet.subspan(offset);
  const std::uint8_t* icmp = message.data();
  if (verifyChecksum && SondwellPacket::readU16(icmp + 2) != SondwellPacket::internetChecksum(message, 2)) {
    return unexpected();
  }
  const std::uint8_t type = icmp[0];
  const std::uint8_t code = icmp[1];
  const std::uint16_t identifier = SondwellPacket::readU16(icmp + 4);
  const std::uint16_t sequence = SondwellPacket::readU16(icmp + 6);
  if (code != 0 || identifier != expected.identifier) return unexpected();
  if (type == requestType) return {SondwellReplyKind::OwnRequest, offset, sequence};
  if (type != replyType) return unexpected();
  if (!SondwellPacket::validateSequenceNumber(sequence, expected.nextSequenceNumber,
                                              expected.nextSequenceNumberHasWrapped)) {
    return unexpected();
  }
  return {SondwellReplyKind::Valid, offset, sequence};
}

}  // namespace

std::uint16_t SondwellPacket::internetChecksum(std::span<const std::uint8_t> bytes,
                                               std::optional<std::size_t> skipOffset) {
  std::uint32_t sum = 0;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; i += 2) {
    std::uint16_t hi = bytes[i];
    std::uint16_t lo = i + 1 < n ? bytes[i + 1] : 0;
    if (skipOffset && (i == *skipOffset || i == *skipOffset + 1)) hi = 0;
    if (skipOffset && (i + 1 == *skipOffset || i + 1 == *skipOffset + 1)) lo = 0;
    sum += static_cast<std::uint32_t>((hi << 8) | lo);
  }
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::vector<std::uint8_t> SondwellPacket::defaultPayload(std::uint16_t sequenceNumber) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%28d bottles of beer on the wall", 99 - sequenceNumber % 100);
  return std::vector<std::uint8_t>(text, text + (n > 0 ? n : 0));
}

std::vector<std::uint8_t> SondwellPacket::pingPacket(std::uint8_t type, std::uint16_t identifier,
                                                     std::uint16_t sequenceNumber,
                                                     std::span<const std::uint8_t> payload, bool requiresChecksum) {
  std::vector<std::uint8_t> message(kHeaderSize + payload.size(), 0);
  message[0] = type;
  message[1] = 0;
  writeU16(&message[4], identifier);
  writeU16(&message[6], sequenceNumber);
  std::copy(payload.begin(), payload.end(), message.begin() + kHeaderSize);
  if (requiresChecksum) writeU16(&message[2], internetChecksum(message));
  return message;
}

std::optional<std::size_t> SondwellPacket::icmpHeaderOffsetInIPv4Packet(std::span<const std::uint8_t> packet) {
  if (packet.size() < 20 + kHeaderSize) return std::nullopt;
  if ((packet[0] >> 4) != 4 || packet[9] != 1) return std::nullopt;
  const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  if (headerLength < 20 || packet.size() < headerLength + kHeaderSize) return std::nullopt;
  return headerLength;
}

bool SondwellPacket::validateSequenceNumber(std::uint16_t sequenceNumber, std::uint16_t next, bool hasWrapped) {
  if (hasWrapped) return static_cast<std::uint16_t>(next - sequenceNumber) < kWrappedSequenceWindow;
  return sequenceNumber < next;
}

SondwellReplyCheck SondwellPacket::validatePingResponsePacket(std::span<const std::uint8_t> packet,
                                                              const SondwellReplyExpectation& expected) {
  if (expected.ipv6) {
    // ICMPv6 sockets never deliver the IPv6 header; the kernel has checked the checksum.
    if (packet.size() < kHeaderSize) return unexpected();
    return checkMessage(packet, 0, false, kEchoRequestV6, kEchoReplyV6, expected);
  }
  std::size_t offset = 0;
  if (expected.hasIPv4Header) {
    auto found = icmpHeaderOffsetInIPv4Packet(packet);
    if (!found) return unexpected();
    offset = *found;
  } else if (packet.size() < kHeaderSize) {
    return unexpected();
  }
  return checkMessage(packet, offset, true, kEchoRequestV4, kEchoReplyV4, expected);
}
