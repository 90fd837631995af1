#include "network/KWLNetworkUtil.h"

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/net/HostLookup.h"
#include "platform/net/InterfaceAddresses.h"
#include "platform/net/IpAddress.h"
#include "platform/net/ResolverConfiguration.h"
#include "platform/net/TcpTable.h"

namespace {

struct Settings {
  std::mutex mutex;
  std::vector<std::string> ipv6InterfaceNames;
  std::string resolverConfigurationPath = net::kResolverConfigurationPath;
  std::string procNetPath = net::kProcNetPath;
};

Settings& settings() {
  static Settings* s = new Settings;
  return *s;
}

bool startsWithFe80(const std::string& text) {
  if (text.size() < 4) return false;
  std::string prefix = text.substr(0, 4);
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
  return prefix == "fe80";
}

// Name-server entries as addresses in their standard text; entries that are not addresses
// are left out.
std::vector<std::string> dnsIPsFromEntries(const std::vector<std::string>& entries) {
  std::vector<std::string> servers;
  for (std::string address : entries) {
    // A scoped IPv6 server ("fe80::1%eth0") is given without its zone.
    if (auto percent = address.find('%'); percent != std::string::npos) address.resize(percent);
    if (auto parsed = net::IpAddress::parse(address)) servers.push_back(parsed->text());
  }
  return servers;
}

}  // namespace

std::optional<std::string> KWLNetworkUtil::formatIPV4Address(const in_addr& address) {
  std::array<std::uint8_t, 4> bytes;
  std::memcpy(bytes.data(), &address, bytes.size());
  return net::IpAddress::v4(bytes).text();
}

std::optional<std::string> KWLNetworkUtil::formatIPV6Address(const in6_addr& address) {
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), &address, bytes.size());
  return net::IpAddress::v6(bytes).text();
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
  return dnsIPsFromEntries(net::nameServerEntries(text));
}

std::vector<std::string> KWLNetworkUtil::getDNSIPs() {
  std::string path;
  {
    std::lock_guard lock(settings().mutex);
    path = settings().resolverConfigurationPath;
  }
  auto entries = net::readNameServerEntries(path);
  if (!entries) {
    foundation::logWarning("KWLNetworkUtil", "cannot read " + path);
    return {};
  }
  return dnsIPsFromEntries(*entries);
}

std::vector<std::string> KWLNetworkUtil::establishedForeignAddresses(std::string_view table, bool ipv6) {
  std::vector<std::string> addresses;
  for (const auto& row : net::parseTcpTable(table, ipv6 ? net::IpFamily::V6 : net::IpFamily::V4)) {
    if (row.state == net::TcpState::Established) addresses.push_back(row.remoteAddress.unmapped().text());
  }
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
  auto found = net::lookUpHost(host);
  if (!found) return std::nullopt;
  std::vector<std::string> resolved;
  for (const auto& address : *found) {
    // The tables print no zone, so an address with one (link-local) never matches a row.
    if (address.scopeId() == 0) resolved.push_back(address.text());
  }

  std::string procNet;
  {
    std::lock_guard lock(settings().mutex);
    procNet = settings().procNetPath;
  }
  auto tcp4 = net::readTcpTable(net::IpFamily::V4, procNet);
  auto tcp6 = net::readTcpTable(net::IpFamily::V6, procNet);
  if (!tcp4 && !tcp6) {
    foundation::logWarning("KWLNetworkUtil", "cannot read the TCP tables under " + procNet);
    return std::nullopt;
  }
  std::vector<std::string> foreign;
  for (const auto* rows : {&tcp4, &tcp6}) {
    if (!*rows) continue;
    for (const auto& row : **rows) {
      if (row.state == net::TcpState::Established) foreign.push_back(row.remoteAddress.unmapped().text());
    }
  }
  return firstConnectedAddress(foreign, resolved);
}

bool KWLNetworkUtil::hasRoutableIPv6(const std::vector<InterfaceAddress>& addresses,
                                     const std::vector<std::string>& interfaceNames) {
  const int ipv6 = net::systemAddressFamily(net::IpFamily::V6);
  for (const auto& a : addresses) {
    if (!interfaceNames.empty() &&
        std::find(interfaceNames.begin(), interfaceNames.end(), a.name) == interfaceNames.end()) {
      continue;
    }
    if (a.family == ipv6 && !a.text.empty() && !startsWithFe80(a.text)) return true;
  }
  return false;
}

std::vector<KWLNetworkUtil::InterfaceAddress> KWLNetworkUtil::interfaceAddresses() {
  std::vector<InterfaceAddress> result;
  auto all = net::interfaceAddresses();
  if (!all) return result;
  const bool allInterfaces = ipv6InterfaceNames().empty();
  for (const auto& a : *all) {
    // Every interface counts only when none are named; loopback is never the network.
    if (allInterfaces && a.isLoopback) continue;
    result.push_back({a.interfaceName, net::systemAddressFamily(a.address.family()), a.address.text()});
  }
  return result;
}

bool KWLNetworkUtil::isIPV6Network() { return hasRoutableIPv6(interfaceAddresses(), ipv6InterfaceNames()); }
