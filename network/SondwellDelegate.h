#pragma once
// What a Sondwell pinger reports. Every method is optional (empty by default) and is called
// on the thread whose run loop the pinger was started on.
#include <cstdint>
#include <span>

#include "network/SondwellSummary.h"
#include "platform/foundation/Error.h"

class Sondwell;

class SondwellDelegate {
 public:
  virtual ~SondwellDelegate() = default;

  // The socket is open for the resolved address (the socket-address bytes).
  virtual void sondwellDidStartWithAddress(Sondwell&, std::span<const std::uint8_t> /*address*/) {}
  // Resolution, the socket or a read failed; the pinger has already stopped.
  virtual void sondwellDidFailWithError(Sondwell&, const foundation::Error&) {}
  virtual void sondwellDidSendPacket(Sondwell&, std::span<const std::uint8_t> /*packet*/,
                                     std::uint16_t /*sequenceNumber*/) {}
  virtual void sondwellDidFailToSendPacket(Sondwell&, std::span<const std::uint8_t> /*packet*/,
                                           std::uint16_t /*sequenceNumber*/, const foundation::Error&) {}
  // A valid reply to a request that has a pending record: the reply bytes (an IPv4 reply
  // without its IP header), the sequence number and a completed copy of the record.
  virtual void sondwellDidReceivePingResponsePacketWithSummary(Sondwell&, std::span<const std::uint8_t> /*packet*/,
                                                               std::uint16_t /*sequenceNumber*/,
                                                               const SondwellSummary&) {}
  // A valid reply without a pending record (sent before a stop, for example).
  virtual void sondwellDidReceivePingResponsePacket(Sondwell&, std::span<const std::uint8_t> /*packet*/,
                                                    std::uint16_t /*sequenceNumber*/) {}
  // A datagram that is not a valid reply to this pinger.
  virtual void sondwellDidReceiveUnexpectedPacket(Sondwell&, std::span<const std::uint8_t> /*packet*/) {}
};
