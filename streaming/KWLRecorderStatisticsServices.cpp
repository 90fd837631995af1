#include "streaming/KWLRecorderStatisticsServices.h"

#include <sys/utsname.h>

#include <ctime>

#include "platform/net/HostLookup.h"
#include "platform/net/IpAddress.h"
#include "platform/net/ResolverConfiguration.h"
#include "platform/net/TcpTable.h"
#include "streaming/KWLPinger.h"

bool isIPv4IP(const std::string& text) { return net::isIPv4Literal(text); }

bool isIPv6IP(const std::string& text) { return net::isIPv6Literal(text); }

namespace {

std::vector<std::string> resolverNameServers() {
  std::vector<std::string> out;
  // An unreadable configuration counts as an empty list, and entries that are not plain IP
  // literals are left out.
  for (auto& entry : net::readNameServerEntries().value_or(std::vector<std::string>())) {
    if (isValidIP(entry)) out.push_back(std::move(entry));
  }
  return out;
}

// The first of the host's IPv4 addresses to which the IPv4 TCP table holds an established
// connection on `port`.
std::optional<std::string> connectedIPv4Address(const std::string& host, int port) {
  auto addresses = net::lookUpHost(host, net::IpFamily::V4);
  if (!addresses) return std::nullopt;
  const auto rows = net::readTcpTable(net::IpFamily::V4).value_or(std::vector<net::TcpTableRow>());
  // The lookup's order decides: with two connected addresses, the one listed first by the lookup
  // wins, wherever its row stands in the table.
  for (const auto& address : *addresses) {
    for (const auto& row : rows) {
      if (row.state == net::TcpState::Established && row.remoteAddress == address && row.remotePort == port) {
        return address.text();
      }
    }
  }
  return std::nullopt;
}

}  // namespace

KWLRecorderStatisticsServices KWLRecorderStatisticsServices::defaults() {
  KWLRecorderStatisticsServices s;
  s.currentUserId = [] { return std::optional<std::string>(); };
  s.platformString = [] {
    utsname u{};
    return uname(&u) == 0 ? std::string(u.machine) : std::string();
  };
  s.stringFromDateForServer = [](foundation::WallTime t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // The reentrant form fills the caller's tm, so concurrent calls do not share a buffer.
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf);
  };
  s.getDNSIPs = resolverNameServers;
  s.parseIPV6Network = connectedIPv4Address;
  s.startFetchExternIP = [] {};
  s.externIP = [] { return std::optional<std::string>(); };
  s.setTotalDropFrameCount = [](std::int64_t) {};
  s.makeNetworkWatch = [] { return std::shared_ptr<KWLNetworkWatch>(); };
  s.makePinger = [] { return std::shared_ptr<KWLPinger>(std::make_shared<KWLNoPinger>()); };
  return s;
}

KWLRecorderStatisticsServices& KWLRecorderStatisticsServices::shared() {
  // The set is built on first use, and the language makes that initialization happen once even
  // when threads race; later assignments to its members are not guarded.
  static KWLRecorderStatisticsServices s = defaults();
  return s;
}
