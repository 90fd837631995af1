#pragma once
// Questions about the device's network: its DNS servers, the address it is connected to
// for a host, and whether it has a routable IPv6 address, answered from platform/net's
// readers of the resolver configuration, the interface addresses and the TCP tables.
//
// Threads: any thread. The calls block while they resolve or read system files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct in_addr;
struct in6_addr;

class KWLNetworkUtil {
 public:
  // One address of a network interface, as getifaddrs lists it.
  struct InterfaceAddress {
    std::string name;  // "eth0", "wlan0"
    int family = 0;    // AF_INET or AF_INET6
    std::string text;  // the address's standard text
  };

  // DNS servers of the resolver configuration, in order; empty when it cannot be read.
  static std::vector<std::string> getDNSIPs();
  // The remote address of an established TCP connection of this device to one of the
  // host's addresses, or nothing. The port is not used.
  static std::optional<std::string> parseIPV6Network(const std::string& host, int port);
  // True when one of the watched interfaces has an IPv6 address outside fe80::/16's text
  // prefix "fe80" (a routable one). IPv4 addresses do not change the answer.
  static bool isIPV6Network();
  static std::optional<std::string> formatIPV4Address(const in_addr& address);
  static std::optional<std::string> formatIPV6Address(const in6_addr& address);

  // Configuration. The interfaces whose IPv6 addresses count; empty (the default) means
  // every interface except loopback ones.
  static void setIPv6InterfaceNames(std::vector<std::string> names);
  static std::vector<std::string> ipv6InterfaceNames();
  // Where the resolver configuration and the TCP tables are read ("/etc/resolv.conf",
  // "/proc/net"); tests point them at their own files.
  static void setResolverConfigurationPath(std::string path);
  static void setProcNetPath(std::string path);

  // The parts above as pure functions over their inputs.
  static std::vector<std::string> dnsIPsFromResolverConfiguration(std::string_view text);
  // Foreign addresses of established entries of a /proc/net/tcp or tcp6 table, in table
  // order; IPv4-mapped IPv6 addresses are given in dotted IPv4 form.
  static std::vector<std::string> establishedForeignAddresses(std::string_view table, bool ipv6);
  static std::optional<std::string> firstConnectedAddress(const std::vector<std::string>& tableAddresses,
                                                          const std::vector<std::string>& resolved);
  static bool hasRoutableIPv6(const std::vector<InterfaceAddress>& addresses,
                              const std::vector<std::string>& interfaceNames);
  static std::vector<InterfaceAddress> interfaceAddresses();
};
