#include "network/KWLNetworkUtil.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/foundation/Log.h"

namespace {

struct Settings {
  std::mutex mutex;
  std::vector<std::string> ipv6InterfaceNames;
  std::string resolverConfigurationPath = "/etc/resolv.conf";
  std::string procNetPath = "/proc/net";
};

Settings& settings() {
  static Settings* s = new Settings;
  return *s;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string_view> splitWhitespace(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

template <class F>
void forEachLine(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
  }
}

// Hex text of exactly 2*n digits into n bytes, in text order.
bool parseHex(std::string_view hex, std::uint8_t* out, std::size_t n) {
  if (hex.size() != 2 * n) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < n; ++i) {
    int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

// The kernel prints each 32-bit word of an address as a number in host byte order: on a
// little-endian machine the bytes of every word come out reversed.
bool parseProcAddress(std::string_view hex, std::uint8_t* out, std::size_t n) {
  if (!parseHex(hex, out, n)) return false;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (std::size_t w = 0; w + 4 <= n; w += 4) {
    std::swap(out[w], out[w + 3]);
    std::swap(out[w + 1], out[w + 2]);
  }
#endif
  return true;
}

bool startsWithFe80(const std::string& text) {
  if (text.size() < 4) return false;
  std::string prefix = text.substr(0, 4);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
  return prefix == "fe80";
}

}  // namespace

std::optional<std::string> KWLNetworkUtil::formatIPV4Address(const in_addr& address) {
  char text[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &address, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> KWLNetworkUtil::formatIPV6Address(const in6_addr& address) {
  char text[INET6_ADDRSTRLEN];
  if (!inet_ntop(AF_INET6, &address, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

void KWLNetworkUtil::setIPv6InterfaceNames(std::vector<std::string> names) {
  std::lock_guard lock(settings().mutex);
  settings().ipv6InterfaceNames = std::move(names);
}

std::vector<std::string> KWLNetworkUtil::ipv6InterfaceNames() {
  std::lock_guard lock(settings().mutex);
  return settings().ipv6InterfaceNames;
}

void KWLNetworkUtil::setResolverConfigurationPath(std::string path) {
  std::lock_guard lock(settings().mutex);
  settings().resolverConfigurationPath = std::move(path);
}

void KWLNetworkUtil::setProcNetPath(std::string path) {
  std::lock_guard lock(settings().mutex);
  settings().procNetPath = std::move(path);
}

std::vector<std::string> KWLNetworkUtil::dnsIPsFromResolverConfiguration(std::string_view text) {
  std::vector<std::string> servers;
  forEachLine(text, [&](std::string_view line) {
    auto fields = splitWhitespace(line);
    if (fields.size() < 2 || fields[0] != "nameserver") return;
    std::string address(fields[1]);
    // A scoped IPv6 server ("fe80::1%eth0") is given without its zone.
    if (auto percent = address.find('%'); percent != std::string::npos) address.resize(percent);
    in_addr v4;
    in6_addr v6;
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
      if (auto t = formatIPV4Address(v4)) servers.push_back(*t);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
      if (auto t = formatIPV6Address(v6)) servers.push_back(*t);
    }
  });
  return servers;
}

std::vector<std::string> KWLNetworkUtil::getDNSIPs() {
  std::string path;
  {
    std::lock_guard lock(settings().mutex);
    path = settings().resolverConfigurationPath;
  }
  auto text = readFile(path);
  if (!text) {
    foundation::logWarning("KWLNetworkUtil", "cannot read " + path);
    return {};
  }
  return dnsIPsFromResolverConfiguration(*text);
}

std::vector<std::string> KWLNetworkUtil::establishedForeignAddresses(std::string_view table, bool ipv6) {
  std::vector<std::string> addresses;
  bool header = true;
  forEachLine(table, [&](std::string_view line) {
    if (header) {  // the first line names the columns
      header = false;
      return;
    }
    auto fields = splitWhitespace(line);
    // "sl local_address rem_address st ...": addresses are HEX:PORT, the state is hex.
    if (fields.size() < 4 || fields[3] != "01") return;
    auto remote = fields[2];
    auto colon = remote.find(':');
    if (colon == std::string_view::npos) return;
    auto hex = remote.substr(0, colon);
    if (ipv6) {
      in6_addr a;
      if (!parseProcAddress(hex, a.s6_addr, 16)) return;
      if (IN6_IS_ADDR_V4MAPPED(&a)) {
        in_addr v4;
        std::memcpy(&v4, a.s6_addr + 12, 4);
        if (auto t = formatIPV4Address(v4)) addresses.push_back(*t);
      } else if (auto t = formatIPV6Address(a)) {
        addresses.push_back(*t);
      }
    } else {
      in_addr a;
      if (!parseProcAddress(hex, reinterpret_cast<std::uint8_t*>(&a.s_addr), 4)) return;
      if (auto t = formatIPV4Address(a)) addresses.push_back(*t);
    }
  });
  return addresses;
}

std::optional<std::string> KWLNetworkUtil::firstConnectedAddress(const std::vector<std::string>& tableAddresses,
                                                                 const std::vector<std::string>& resolved) {
  for (const auto& foreign : tableAddresses) {
    for (const auto& r : resolved) {
      if (foreign == r) return r;
    }
  }
  return std::nullopt;
}

std::optional<std::string> KWLNetworkUtil::parseIPV6Network(const std::string& host, int /*port*/) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
  std::vector<std::string> resolved;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    char text[NI_MAXHOST];
    if (getnameinfo(ai->ai_addr, ai->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
      resolved.emplace_back(text);
    }
  }
  freeaddrinfo(list);

  std::string procNet;
  {
    std::lock_guard lock(settings().mutex);
    procNet = settings().procNetPath;
  }
  auto tcp4 = readFile(procNet + "/tcp");
  auto tcp6 = readFile(procNet + "/tcp6");
  if (!tcp4 && !tcp6) {
    foundation::logWarning("KWLNetworkUtil", "cannot read the TCP tables under " + procNet);
    return std::nullopt;
  }
  std::vector<std::string> foreign;
  if (tcp4) foreign = establishedForeignAddresses(*tcp4, false);
  if (tcp6) {
    auto more = establishedForeignAddresses(*tcp6, true);
    foreign.insert(foreign.end(), more.begin(), more.end());
  }
  return firstConnectedAddress(foreign, resolved);
}

bool KWLNetworkUtil::hasRoutableIPv6(const std::vector<InterfaceAddress>& addresses,
                                     const std::vector<std::string>& interfaceNames) {
  for (const auto& a : addresses) {
    if (!interfaceNames.empty() &&
        std::find(interfaceNames.begin(), interfaceNames.end(), a.name) == interfaceNames.end()) {
      continue;
    }
    if (a.family == AF_INET6 && !a.text.empty() && !startsWithFe80(a.text)) return true;
  }
  return false;
}

std::vector<KWLNetworkUtil::InterfaceAddress> KWLNetworkUtil::interfaceAddresses() {
  std::vector<InterfaceAddress> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  const bool allInterfaces = ipv6InterfaceNames().empty();
  for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_addr || !ifa->ifa_name) continue;
    // Every interface counts only when none are named; loopback is never the network.
    if (allInterfaces && (ifa->ifa_flags & IFF_LOOPBACK)) continue;
    std::optional<std::string> text;
    if (ifa->ifa_addr->sa_family == AF_INET6) {
      text = formatIPV6Address(reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr)->sin6_addr);
    } else if (ifa->ifa_addr->sa_family == AF_INET) {
      text = formatIPV4Address(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr);
    } else {
      continue;
    }
    if (text) result.push_back({ifa->ifa_name, ifa->ifa_addr->sa_family, *text});
  }
  freeifaddrs(list);
  return result;
}

bool KWLNetworkUtil::isIPV6Network() { return hasRoutableIPv6(interfaceAddresses(), ipv6InterfaceNames()); }
