#pragma once
// The pinger's echo messages: its default payload, its requests, and the check of what its
// socket returns against the requests it has sent. The ICMP bytes themselves are
// platform/net/IcmpEcho's. Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/net/IcmpEcho.h"

// How a datagram read from an ICMP socket relates to the pinger that read it.
enum class SondwellReplyKind {
  Unknown = 0,
  Valid,       // an echo reply to one of our requests
  OwnRequest,  // our own echo request, seen by a raw socket on loopback: ignored
  Unexpected,  // anything else: short, another type, bad checksum, another pinger's
};

struct SondwellReplyCheck {
  SondwellReplyKind kind = SondwellReplyKind::Unknown;
  std::size_t icmpOffset = 0;  // where the ICMP message starts (after an IPv4 header)
  std::uint16_t sequenceNumber = 0;
};

// What a reply must match, and the form the socket delivers it in.
struct SondwellReplyExpectation {
  bool ipv6 = false;
  // Raw IPv4 sockets deliver the IP header; Linux datagram sockets strip it.
  bool hasIPv4Header = true;
  std::uint16_t identifier = 0;
  std::uint16_t nextSequenceNumber = 0;
  bool nextSequenceNumberHasWrapped = false;
};

class SondwellPacket {
 public:
  static constexpr std::uint8_t kEchoRequestV4 = net::kIcmpEchoRequestV4;
  static constexpr std::uint8_t kEchoReplyV4 = net::kIcmpEchoReplyV4;
  static constexpr std::uint8_t kEchoRequestV6 = net::kIcmpEchoRequestV6;
  static constexpr std::uint8_t kEchoReplyV6 = net::kIcmpEchoReplyV6;
  static constexpr std::size_t kHeaderSize = net::kIcmpHeaderSize;
  // Replies are accepted this far behind the next sequence number once it has wrapped.
  static constexpr std::uint16_t kWrappedSequenceWindow = 120;

  // RFC 1071 Internet checksum of `bytes`, skipping the two bytes at `skipOffset` (counted
  // as zero) when given; the result is in host order, to be written big-endian.
  static std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes,
                                        std::optional<std::size_t> skipOffset = std::nullopt) {
    return net::internetChecksum(bytes, skipOffset);
  }

  // The 56-byte default payload for a sequence number: the number 99 - (sequence mod 100)
  // right-aligned in 28 characters, then " bottles of beer on the wall".
  static std::vector<std::uint8_t> defaultPayload(std::uint16_t sequenceNumber);

  // An echo request message: type, code 0, checksum (0 unless required), identifier,
  // sequence number, payload.
  static std::vector<std::uint8_t> pingPacket(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequenceNumber,
                                              std::span<const std::uint8_t> payload, bool requiresChecksum);

  // Offset of the ICMP message in a datagram that starts with an IPv4 header, or nullopt
  // when the datagram is not an IPv4 ICMP packet holding at least an ICMP header.
  static std::optional<std::size_t> icmpHeaderOffsetInIPv4Packet(std::span<const std::uint8_t> packet);

  // Before wrapping the number must be below `next`; after, at most 119 behind it.
  static bool validateSequenceNumber(std::uint16_t sequenceNumber, std::uint16_t next, bool hasWrapped);

  // Classifies one datagram. Never reads outside `packet`.
  static SondwellReplyCheck validatePingResponsePacket(std::span<const std::uint8_t> packet,
                                                       const SondwellReplyExpectation& expected);

  static std::uint16_t readU16(const std::uint8_t* p) { return net::readU16BigEndian(p); }
};
