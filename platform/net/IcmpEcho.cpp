/*
 * Builds and reads echo messages on plain byte buffers. icmpEchoMessage lays out the header and
 * payload and then has internetChecksum cover the whole; on the way back, icmpOffsetInIPv4Packet
 * finds where readIcmpEchoHeader should start when an IPv4 header comes first.
 */
#include "platform/net/IcmpEcho.h"

#include <algorithm>

namespace net {

std::uint16_t readU16BigEndian(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void writeU16BigEndian(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 8);
  p[1] = static_cast<std::uint8_t>(value & 0xff);
}

std::uint16_t internetChecksum(std::span<const std::uint8_t> bytes, std::optional<std::size_t> skipOffset) {
  auto skipped = [&](std::size_t i) { return skipOffset && (i == *skipOffset || i == *skipOffset + 1); };
  // 32 bits hold the carries of at least 128 KiB of input, more than an IP datagram can have; they
  // are folded back in after the loop.
  std::uint32_t sum = 0;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; i += 2) {
    const std::uint16_t hi = skipped(i) ? 0 : bytes[i];
    const std::uint16_t lo = i + 1 < n && !skipped(i + 1) ? bytes[i + 1] : 0;
    sum += static_cast<std::uint32_t>((hi << 8) | lo);
  }
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  // For the bytes 08 00 00 00 00 01 00 01 the sum is 0x0802 and the result 0xF7FD.
  return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::vector<std::uint8_t> icmpEchoMessage(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequenceNumber,
                                          std::span<const std::uint8_t> payload, IcmpChecksum checksum) {
  std::vector<std::uint8_t> message(kIcmpHeaderSize + payload.size(), 0);
  message[0] = type;
  writeU16BigEndian(&message[4], identifier);
  writeU16BigEndian(&message[6], sequenceNumber);
  std::copy(payload.begin(), payload.end(), message.begin() + kIcmpHeaderSize);
  // Comes last because the sum covers every other field, and the checksum bytes must still be zero
  // while it is taken.
  if (checksum != IcmpChecksum::LeftToKernel) writeU16BigEndian(&message[2], internetChecksum(message));
  return message;
}

std::optional<IcmpEchoHeader> readIcmpEchoHeader(std::span<const std::uint8_t> message) {
  if (message.size() < kIcmpHeaderSize) return std::nullopt;
  const std::uint8_t* p = message.data();
  return IcmpEchoHeader{p[0], p[1], readU16BigEndian(p + 2), readU16BigEndian(p + 4), readU16BigEndian(p + 6)};
}

std::optional<std::size_t> icmpOffsetInIPv4Packet(std::span<const std::uint8_t> packet) {
  constexpr std::size_t kMinimumIPv4Header = 20;
  constexpr std::uint8_t kProtocolIcmp = 1;
  // Guards the reads of bytes 0 and 9 below.
  if (packet.size() < kMinimumIPv4Header + kIcmpHeaderSize) return std::nullopt;
  if ((packet[0] >> 4) != 4 || packet[9] != kProtocolIcmp) return std::nullopt;
  // The low four bits count 32-bit words: 0x45 gives 20 bytes, 0x46 gives 24. With options the
  // packet needs more than the 28 bytes checked above, here 32, so the size is tested again.
  const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  if (headerLength < kMinimumIPv4Header || packet.size() < headerLength + kIcmpHeaderSize) return std::nullopt;
  return headerLength;
}

}  // namespace net
