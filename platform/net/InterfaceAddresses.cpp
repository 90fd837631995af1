/*
 * Walks the list that getifaddrs allocates and turns its IPv4 and IPv6 entries into
 * InterfaceAddress values through IpAddress::fromSocketAddress. An interface with several
 * addresses gives one result for each.
 */
#include "platform/net/InterfaceAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace net {

foundation::Result<std::vector<InterfaceAddress>> interfaceAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    // Copied at once, since building the message could overwrite errno.
    const int error = errno;
    return foundation::Error{"posix", error, std::string("getifaddrs: ") + std::strerror(error)};
  }
  std::vector<InterfaceAddress> result;
  for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    // ifa_addr is null for an interface that has no address.
    if (!ifa->ifa_addr || !ifa->ifa_name) continue;
    const int family = ifa->ifa_addr->sa_family;
    std::size_t length = 0;
    if (family == AF_INET) length = sizeof(sockaddr_in);
    else if (family == AF_INET6) length = sizeof(sockaddr_in6);
    else continue;
    auto address = IpAddress::fromSocketAddress({reinterpret_cast<const std::uint8_t*>(ifa->ifa_addr), length});
    if (!address) continue;
    result.push_back({ifa->ifa_name, *address, (ifa->ifa_flags & IFF_LOOPBACK) != 0});
  }
  // The results hold their own copies of the names, so the list can be released here.
  freeifaddrs(list);
  return result;
}

}  // namespace net
