/*
 * Builds the echo requests a pinger sends and sorts the datagrams it reads back into valid reply,
 * own request or unexpected. For a reply, validatePingResponsePacket first finds where the ICMP
 * message starts and ensures a full header is there, then checkMessage tests checksum, code,
 * identifier, type and sequence number in turn. Nothing is kept between calls: what has been sent
 * so far comes in through the expectation.
 */
#include "network/SondwellPacket.h"

#include <cstdio>

namespace {

SondwellReplyCheck unexpected() { return {SondwellReplyKind::Unexpected, 0, 0}; }

// Checks an ICMP message that starts at `offset` of `packet` (at least a header's worth).
SondwellReplyCheck checkMessage(std::span<const std::uint8_t> packet, std::size_t offset, bool verifyChecksum,
                                std::uint8_t requestType, std::uint8_t replyType,
                                const SondwellReplyExpectation& expected) {
  // The offset must lie within the packet, since subspan does not check it; both callers establish
  // this first.
  const auto message = packet.subspan(offset);
  const auto header = net::readIcmpEchoHeader(message);
  if (!header) return unexpected();
  // Byte offset 2 is the checksum field itself, which counts as zero in the sum.
  if (verifyChecksum && header->checksum != net::internetChecksum(message, 2)) return unexpected();
  if (header->code != 0 || header->identifier != expected.identifier) return unexpected();
  // Returned before the sequence check, so an own request carries a number that was not compared
  // with the next one.
  if (header->type == requestType) return {SondwellReplyKind::OwnRequest, offset, header->sequenceNumber};
  if (header->type != replyType) return unexpected();
  if (!SondwellPacket::validateSequenceNumber(header->sequenceNumber, expected.nextSequenceNumber,
                                              expected.nextSequenceNumberHasWrapped)) {
    return unexpected();
  }
  return {SondwellReplyKind::Valid, offset, header->sequenceNumber};
}

}  // namespace

std::vector<std::uint8_t> SondwellPacket::defaultPayload(std::uint16_t sequenceNumber) {
  char text[64];
  // Sequence 7 gives 92, 99 gives 0 and 100 starts again at 99. The text is 28 + 28 = 56
  // characters, so it fits the buffer.
  const int n = std::snprintf(text, sizeof text, "%28d bottles of beer on the wall", 99 - sequenceNumber % 100);
  // snprintf's count leaves out the terminating zero, so that byte is not part of the payload.
  return std::vector<std::uint8_t>(text, text + (n > 0 ? n : 0));
}

std::vector<std::uint8_t> SondwellPacket::pingPacket(std::uint8_t type, std::uint16_t identifier,
                                                     std::uint16_t sequenceNumber,
                                                     std::span<const std::uint8_t> payload, bool requiresChecksum) {
  return net::icmpEchoMessage(type, identifier, sequenceNumber, payload,
                              requiresChecksum ? net::IcmpChecksum::Computed : net::IcmpChecksum::LeftToKernel);
}

std::optional<std::size_t> SondwellPacket::icmpHeaderOffsetInIPv4Packet(std::span<const std::uint8_t> packet) {
  return net::icmpOffsetInIPv4Packet(packet);
}

bool SondwellPacket::validateSequenceNumber(std::uint16_t sequenceNumber, std::uint16_t next, bool hasWrapped) {
  // The cast keeps the subtraction modulo 65536. With next 5, sequence 65530 is 11 behind and
  // passes, while 6 gives 65535 and fails; as a plain int it would be -1 and pass.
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
