#pragma once
// The IPv4 and IPv6 addresses of this machine's network interfaces (getifaddrs), loopback
// included and marked. Interfaces without an address of those families are not listed.
//
// Threads: any thread; each call asks the kernel afresh.
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/IpAddress.h"

namespace net {

struct InterfaceAddress {
  std::string interfaceName;  // "lo", "eth0", "wlan0"
  IpAddress address;          // an IPv6 link-local address carries its zone
  bool isLoopback = false;    // the interface is a loopback one (IFF_LOOPBACK)
};

// In the kernel's order; an error (domain "posix", errno) when the list cannot be had.
foundation::Result<std::vector<InterfaceAddress>> interfaceAddresses();

}  // namespace net
