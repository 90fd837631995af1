#include "server/live/IngestShares.h"

#include <algorithm>

namespace live {

namespace {
// Beyond what one nginx worker serves well; a bound so the arithmetic below cannot overflow.
constexpr std::size_t kMostClients = 100000;
}  // namespace

IngestShares ingestShares(std::size_t clients, std::size_t perAddress, std::uint64_t openFiles) {
  IngestShares s;
  std::size_t all = std::clamp<std::size_t>(clients, 1, kMostClients);
  if (openFiles > 0) {
    const std::uint64_t spare = kReservedConnections + kReservedFiles;
    const std::uint64_t fit = openFiles > spare ? (openFiles - spare) / kConnectionsPerClient : 0;
    if (fit < all) {
      all = static_cast<std::size_t>(std::max<std::uint64_t>(fit, 1));
      s.reducedToOpenFiles = true;
    }
  }
  s.clients = static_cast<int>(all);
  s.clientsPerAddress = static_cast<int>(std::clamp<std::size_t>(perAddress, 1, all));
  s.workerConnections = s.clients * kConnectionsPerClient + kReservedConnections;
  // About 128 bytes an address held, over the table's own pages.
  s.addressZoneKilobytes = 256 + s.clients / 8;
  return s;
}

}  // namespace live
