#include "streaming/KWLRecorderStatisticsServices.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "streaming/KWLPinger.h"

bool isIPv4IP(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool isIPv6IP(const std::string& text) {
  in6_addr a{};
  return inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

namespace {

std::vector<std::string> resolverNameServers() {
  std::vector<std::string> out;
  std::ifstream in("/etc/resolv.conf");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value && key == "nameserver" && isValidIP(value)) out.push_back(value);
  }
  return out;
}

// Whether /proc/net/tcp holds an established connection to addr:port (IPv4).
bool hasEstablishedConnection(const in_addr& addr, int port) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    unsigned slot = 0, localIp = 0, localPort = 0, remoteIp = 0, remotePort = 0, state = 0;
    if (std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X", &slot, &localIp, &localPort, &remoteIp, &remotePort,
                    &state) != 6) {
      continue;
    }
    if (state == 1 && remoteIp == addr.s_addr && static_cast<int>(remotePort) == port) return true;
  }
  return false;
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
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf);
  };
  s.getDNSIPs = resolverNameServers;
  s.parseIPV6Network = [](const std::string& host, int port) -> std::optional<std::string> {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    std::optional<std::string> result;
    for (addrinfo* a = found; a && !result; a = a->ai_next) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
      if (hasEstablishedConnection(sin->sin_addr, port)) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
        result = text;
      }
    }
    freeaddrinfo(found);
    return result;
  };
  s.startFetchExternIP = [] {};
  s.externIP = [] { return std::optional<std::string>(); };
  s.setTotalDropFrameCount = [](std::int64_t) {};
  s.makeNetworkWatch = [] { return std::shared_ptr<KWLNetworkWatch>(); };
  s.makePinger = [] { return std::shared_ptr<KWLPinger>(std::make_shared<KWLNoPinger>()); };
  return s;
}

KWLRecorderStatisticsServices& KWLRecorderStatisticsServices::shared() {
  static KWLRecorderStatisticsServices s = defaults();
  return s;
}
