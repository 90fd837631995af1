// ICMP echo replies as a socket delivers them, with or without the IPv4 header: the
// platform's header reader and the pinger's classification, for any datagram and any
// expectation (identifier, next sequence number, wrapped or not).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "network/SondwellPacket.h"
#include "platform/net/IcmpEcho.h"

// Splits one input into a reply expectation and a datagram, then gives the same bytes to the
// platform's ICMP readers and to the pinger's classifier. Offsets they report must leave room for
// a whole ICMP header, and the sequence number the classifier gives must match a second,
// independent read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  SondwellReplyExpectation expected;
  expected.ipv6 = input.ConsumeBool();
  expected.hasIPv4Header = input.ConsumeBool();
  expected.identifier = input.ConsumeIntegral<std::uint16_t>();
  expected.nextSequenceNumber = input.ConsumeIntegral<std::uint16_t>();
  expected.nextSequenceNumberHasWrapped = input.ConsumeBool();
  const std::vector<std::uint8_t> packet = input.ConsumeRemainingBytes<std::uint8_t>();

  // The bounds check comes before the subtraction below it: an offset past the end would wrap the
  // unsigned length into a huge span.
  if (auto offset = net::icmpOffsetInIPv4Packet(packet)) {
    FUZZ_CHECK(*offset + net::kIcmpHeaderSize <= packet.size());
    FUZZ_CHECK(net::readIcmpEchoHeader({packet.data() + *offset, packet.size() - *offset}).has_value());
  }
  if (auto offset = SondwellPacket::icmpHeaderOffsetInIPv4Packet(packet)) {
    FUZZ_CHECK(*offset + net::kIcmpHeaderSize <= packet.size());
  }
  net::readIcmpEchoHeader(packet);
  // ICMP keeps its checksum in bytes 2 and 3, so offset 2 is passed only when at least four bytes
  // exist.
  net::internetChecksum(packet, packet.size() >= 4 ? std::optional<std::size_t>(2) : std::nullopt);

  const auto check = SondwellPacket::validatePingResponsePacket(packet, expected);
  // Only these two kinds have their offset and sequence number checked here.
  if (check.kind == SondwellReplyKind::Valid || check.kind == SondwellReplyKind::OwnRequest) {
    FUZZ_CHECK(check.icmpOffset + net::kIcmpHeaderSize <= packet.size());
    const auto header = net::readIcmpEchoHeader({packet.data() + check.icmpOffset, packet.size() - check.icmpOffset});
    FUZZ_CHECK(header && header->sequenceNumber == check.sequenceNumber);
  }
  SondwellPacket::validateSequenceNumber(expected.nextSequenceNumber, input.ConsumeIntegral<std::uint16_t>(),
                                         expected.nextSequenceNumberHasWrapped);
  return 0;
}
