/*
 * Asks the system resolver for a host's addresses and gathers them in its order, without repeats.
 */
#include "platform/net/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

namespace net {

foundation::Result<std::vector<IpAddress>> lookUpHost(const std::string& hostName, IpFamily family) {
  addrinfo hints{};
  hints.ai_family = systemAddressFamily(family);
  hints.ai_socktype = SOCK_STREAM;  // one entry per address
  addrinfo* list = nullptr;
  const int error = getaddrinfo(hostName.c_str(), nullptr, &hints, &list);
  if (error != 0) return foundation::Error{kHostLookupErrorDomain, error, gai_strerror(error)};
  std::vector<IpAddress> addresses;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ai->ai_addr);
    auto address = IpAddress::fromSocketAddress({bytes, static_cast<std::size_t>(ai->ai_addrlen)});
    // Entries that give no IpAddress are skipped, so a successful lookup can still return an empty
    // list.
    if (!address) continue;
    // The scope is compared as well, since one link-local IPv6 address on two interfaces names two
    // destinations.
    const bool seen = std::any_of(addresses.begin(), addresses.end(), [&](const IpAddress& a) {
      return a == *address && a.scopeId() == address->scopeId();
    });
    if (!seen) addresses.push_back(*address);
  }
  // Freed only after the loop, which reads the addresses through the list.
  freeaddrinfo(list);
  return addresses;
}

}  // namespace net
