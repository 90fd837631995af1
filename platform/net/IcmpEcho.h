#pragma once
// ICMP and ICMPv6 echo messages as bytes: building a message, the Internet checksum, reading
// the header back, and finding the message behind an IPv4 header. Multi-byte fields are
// big-endian on the wire. Pure functions; any thread; never read outside their input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace net {

inline constexpr std::uint8_t kIcmpEchoReplyV4 = 0;
inline constexpr std::uint8_t kIcmpEchoRequestV4 = 8;
inline constexpr std::uint8_t kIcmpEchoRequestV6 = 128;
inline constexpr std::uint8_t kIcmpEchoReplyV6 = 129;
inline constexpr std::size_t kIcmpHeaderSize = 8;  // type, code, checksum, identifier, sequence

// Who fills in the checksum field: ICMPv4 needs it computed here; for ICMPv6 the kernel
// computes it over a pseudo-header and the field is sent as zero.
enum class IcmpChecksum : std::uint8_t { Unknown = 0, Computed, LeftToKernel };

struct IcmpEchoHeader {
  std::uint8_t type = 0;
  std::uint8_t code = 0;
  std::uint16_t checksum = 0;
  std::uint16_t identifier = 0;
  std::uint16_t sequenceNumber = 0;
};

std::uint16_t readU16BigEndian(const std::uint8_t* p);
void writeU16BigEndian(std::uint8_t* p, std::uint16_t value);

// RFC 1071 checksum of `bytes` (an odd length is padded with a zero byte), counting the two
// bytes at `skipOffset` as zero when given. In host order, to be written big-endian; a
// message that carries its own correct checksum sums to 0.
std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes,
                               std::optional<std::size_t> skipOffset = std::nullopt);

// type, code 0, checksum (computed, or zero for LeftToKernel), identifier, sequence, payload.
// Unknown is taken as Computed.
std::vector<std::uint8_t> icmpEchoMessage(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequenceNumber,
                                          std::span<const std::uint8_t> payload, IcmpChecksum checksum);

// The first eight bytes of `message`, or nothing when it is shorter.
std::optional<IcmpEchoHeader> readIcmpEchoHeader(std::span<const std::uint8_t> message);

// Where the ICMP message starts in a datagram that begins with an IPv4 header (as a raw
// IPv4 socket delivers it): nothing unless it is IPv4, protocol ICMP, with a header length
// of at least 20 bytes and room for an ICMP header after it.
std::optional<std::size_t> icmpOffsetInIPv4Packet(std::span<const std::uint8_t> packet);

}  // namespace net
