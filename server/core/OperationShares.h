#pragma once
// What each API operation may take of the server: one table, beside the router, that every
// registered operation has a row in. A row says
//   - whether the operation only reads (it changes nothing a later call sees) or writes;
//   - how many calls one caller may make in a window: a signed-in user for the operations
//     that need one, the caller's address (an IPv6 address by its /64 network) for the open
//     ones; a reading has no count (its share of the database's lock is the HTTP front's);
//   - the most one call leaves on disk (database rows with their indexes, stored files), and
//     whether a call adds that or replaces what the caller had there (an avatar, a setting),
//     so that what one caller can leave in a day is a number the table gives (bytesPerDay).
// The router holds each writing operation to its rate before the operation runs
// (ApiRouter::add); a call past it is answered HTTP 429 "rate_limited" and changes nothing.
// The server refuses to start while an operation it registered has no row (undeclared), and
// the enumeration test calls every writing operation of the table a thousand times and
// weighs the data folder against the row.
//
// Threads: a constant table; any thread. admit() runs in the operation's transaction, under
// the database's lock, or first on a snapshot, where it only tells a call over its rate.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/ApiReply.h"
#include "server/core/RateCounters.h"

namespace kwlserver {

struct OperationContext;
struct ServerConfig;

enum class OperationUse { reading, writing };

// What a call leaves on disk.
enum class DiskShare {
  nothing,   // no row or file grows (it reads, or changes values in place, or removes)
  adds,      // each call may add up to bytesPerCall, bounded by the rate and by clean-ups
  replaces,  // the call replaces what the caller had (one copy per caller: bytesPerCall in all)
};

struct OperationShare {
  std::string_view operation;
  OperationUse use = OperationUse::reading;
  RateLimit perCaller;  // {0, 0} for a reading: no count
  std::int64_t bytesPerCall = 0;
  DiskShare disk = DiskShare::nothing;
  // The sign-in door: the rate is perCaller.limit times the configured codes one address may
  // ask for in an hour (ServerConfig::smsCodesPerAddressPerHour), an hour's window.
  bool scaledBySignInCodes = false;
};

class OperationShares {
 public:
  static const std::vector<OperationShare>& all();
  static const OperationShare* find(std::string_view operation);
  // The names among `operations` that have no row, in the given order.
  static std::vector<std::string> undeclared(const std::vector<std::string>& operations);
  // The rate the router holds the operation to on a server of `config`.
  static RateLimit rateOf(const OperationShare& share, const ServerConfig& config);
  // The most one caller's calls of the operation leave on disk in a day.
  static std::int64_t bytesPerDay(const OperationShare& share, const ServerConfig& config);
  // Takes one call of the caller's rate; the refusal when the rate is spent.
  static std::optional<ApiReply> admit(OperationContext& context, const OperationShare& share);
  // The rate counter's scope of an operation ("op:<name>").
  static std::string scopeOf(std::string_view operation);
};

}  // namespace kwlserver
