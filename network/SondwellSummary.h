#pragma once
// One record per ICMP echo request: what was sent and, once the reply is read, when it came
// back. A plain value; any thread may copy it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct SondwellSummary {
  // Round-trip times are a physical measurement, so the record reads the steady system clock
  // rather than the run loops' clock (which tests replace with a manual one).
  using Date = std::chrono::steady_clock::time_point;

  enum Status : std::int32_t { Pending = 0, Received = 1 };

  std::uint64_t sequenceNumber = 0;
  std::uint64_t payloadSize = 0;  // the whole ICMP message sent, header and payload, in bytes
  std::uint64_t ttl = 0;
  std::string host;
  std::optional<Date> sendDate;
  std::optional<Date> receiveDate;
  std::int32_t status = Pending;

  // receiveDate minus sendDate in seconds; 0 while either is missing.
  double rtt() const {
    if (!sendDate || !receiveDate) return 0;
    return std::chrono::duration<double>(*receiveDate - *sendDate).count();
  }
};
