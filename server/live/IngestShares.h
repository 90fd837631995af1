#pragma once
// How nginx's one worker is shared at the RTMP ingest. Every RTMP client (a publisher, a
// player, or a socket that never finishes its handshake) is counted by nginx's stream module
// from its connection, by its address and in all, and one beyond either share is closed at
// once. Each client costs nginx up to kConnectionsPerClient connections (its own at the door,
// the door's to the RTMP listener and that listener's, a relay reading a publisher, the
// publisher's callback), so the worker is given enough for every client at once and
// kReservedConnections more: its listeners and its control interface (which drops
// publishers) always have connections of their own. A pure function; any thread.
#include <cstddef>
#include <cstdint>

namespace live {

inline constexpr int kConnectionsPerClient = 6;
inline constexpr int kReservedConnections = 64;
// Descriptors nginx holds besides its connections (logs, the module files).
inline constexpr int kReservedFiles = 64;

struct IngestShares {
  int clients = 0;            // RTMP clients at once, from every address
  int clientsPerAddress = 0;  // from one address
  int workerConnections = 0;  // nginx's worker_connections
  int addressZoneKilobytes = 0;  // the stream module's table of addresses
  bool reducedToOpenFiles = false;  // clients was lowered to fit openFiles
};

// The shares for `clients` in all and `perAddress` from one address (each at least 1, and
// perAddress at most clients), within `openFiles` descriptors (the limit nginx inherits; 0
// for none): fewer clients when their connections would not fit.
IngestShares ingestShares(std::size_t clients, std::size_t perAddress, std::uint64_t openFiles);

}  // namespace live
