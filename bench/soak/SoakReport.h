#pragma once
// What the conductor gathered, and the checks and figures made of it: nothing lost (gifts
// against the database, comments against every viewer in the room, no broadcast left
// live), recovery after each fault, the clients' memory and descriptors, and every crash,
// hang or early exit. Pure over its input and the database; any thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kwlserver {
class Database;
}

namespace soak {

struct FaultRecord {
  std::string kind;
  std::int64_t startMs = 0, endMs = 0;
};

struct ResourceSample {
  std::string label, name, role;
  long rssKb = 0;
  int fds = 0;
};

struct ClientEvent {
  std::int64_t ms = 0;
  std::string name, rest;
};

struct ClientLog {
  std::string name, role;
  std::int64_t userId = 0;
  bool exited = false;
  int exitStatus = 0;
  std::vector<ClientEvent> events;
};

struct SoakInput {
  std::int64_t startMs = 0;
  std::int64_t broadcastA = 0, broadcastB = 0;
  std::vector<FaultRecord> faults;
  std::vector<ResourceSample> samples;
  std::vector<std::string> problems;
  std::map<std::int64_t, std::int64_t> funded;  // actor user id -> bars given
  std::vector<ClientLog> clients;
};

// The first moment at or after `fromMs` (and before `untilMs`) from which the events, a
// gap of at most `maxGapMs` between each, go on for `spanMs`; -1 when there is none.
std::int64_t steadyFrom(const std::vector<std::int64_t>& times, std::int64_t fromMs, std::int64_t untilMs,
                        std::int64_t maxGapMs = 1500, std::int64_t spanMs = 3000);

// Prints the report; true when nothing was lost, nothing crashed or hung, and every viewer
// and the broadcast recovered from every fault.
bool printReport(const SoakInput& in, kwlserver::Database& db);

}  // namespace soak
