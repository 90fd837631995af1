#include "network/Sondwell.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "network/SondwellPacket.h"
#include "platform/foundation/Log.h"

#ifndef ICMP_FILTER
#define ICMP_FILTER 1  // SOL_RAW option of Linux raw ICMP sockets: a mask of blocked types
#endif

namespace {

constexpr std::size_t kMaxDatagram = 65535;

foundation::Error posixError(int code, const std::string& what) {
  return {kSondwellPosixErrorDomain, code, what + ": " + std::strerror(code)};
}

std::uint16_t randomIdentifier() {
  std::random_device device;
  return static_cast<std::uint16_t>(device() & 0xffff);
}

bool sameHost(const sockaddr_storage& from, const std::vector<std::uint8_t>& host) {
  if (host.size() < sizeof(sa_family_t)) return false;
  sockaddr_storage to{};
  std::memcpy(&to, host.data(), std::min(host.size(), sizeof to));
  if (from.ss_family != to.ss_family) return false;
  if (to.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(to).sin_addr.s_addr;
  }
  if (to.ss_family == AF_INET6) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(from).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(to).sin6_addr, sizeof(in6_addr)) == 0;
  }
  return false;
}

// Keeps only echo replies on a raw socket, so our own requests on loopback and other
// ICMP traffic of the host do not wake the pinger (the validation ignores them anyway).
void filterRawSocket(int fd, bool ipv6) {
  if (ipv6) {
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
    setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
  } else {
    std::uint32_t blocked = ~(1u << SondwellPacket::kEchoReplyV4);
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &blocked, sizeof blocked);
  }
}

}  // namespace

// The state a resolution thread shares with its pinger: the loop to post the answer to,
// cleared when the pinger stops so that a late answer is dropped.
struct Sondwell::Resolution {
  std::mutex mutex;
  foundation::RunLoop* loop = nullptr;
};

struct Sondwell::ResolvedHost {
  int lookupError = 0;  // getaddrinfo's error code, 0 on success
  std::vector<std::vector<std::uint8_t>> addresses;
};

std::shared_ptr<Sondwell> Sondwell::create(std::string hostName) {
  return std::make_shared<Sondwell>(std::move(hostName));
}

Sondwell::Sondwell(std::string hostName)
    : hostName_(std::move(hostName)), identifier_(randomIdentifier()), readBuffer_(kMaxDatagram) {}

Sondwell::~Sondwell() {
  stopHostResolution();
  stopSocket();
}

std::uint8_t Sondwell::hostAddressFamily() const {
  if (hostAddress_.size() < 16) return 0;
  sa_family_t family;
  std::memcpy(&family, hostAddress_.data(), sizeof family);
  return static_cast<std::uint8_t>(family);
}

void Sondwell::start() {
  stopHostResolution();
  stopSocket();
  loop_ = foundation::RunLoop::current();
  if (!loop_) loop_ = &foundation::RunLoop::main();
  isPinging_ = true;

  auto resolution = std::make_shared<Resolution>();
  resolution->loop = loop_;
  resolution_ = resolution;
  std::weak_ptr<Sondwell> weak = weak_from_this();
  // getaddrinfo blocks; a thread of its own keeps a slow lookup from holding up shared workers.
  std::thread([resolution, weak, host = hostName_] {
    ResolvedHost result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    result.lookupError = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (result.lookupError == 0) {
      for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ai->ai_addr);
        result.addresses.emplace_back(bytes, bytes + ai->ai_addrlen);
      }
      freeaddrinfo(list);
    }
    std::lock_guard lock(resolution->mutex);
    if (!resolution->loop) return;
    resolution->loop->async([resolution, weak, result = std::move(result)] {
      if (auto self = weak.lock()) self->hostResolutionDone(resolution, result);
    });
  }).detach();
}

void Sondwell::hostResolutionDone(const std::shared_ptr<Resolution>& resolution, const ResolvedHost& result) {
  if (resolution != resolution_) return;  // stopped or restarted since
  stopHostResolution();
  if (result.lookupError != 0) {
    didFailWithError({kSondwellHostErrorDomain, kSondwellUnknownHostError,
                      "lookup of " + hostName_ + " failed (getaddrinfo " + std::to_string(result.lookupError) +
                          ": " + gai_strerror(result.lookupError) + ")"});
    return;
  }
  for (const auto& address : result.addresses) {
    if (address.size() < 16) continue;
    sa_family_t family;
    std::memcpy(&family, address.data(), sizeof family);
    const bool suits = (family == AF_INET6 && addressStyle_ != SondwellAddressStyle::IPv4) ||
                       (family == AF_INET && addressStyle_ != SondwellAddressStyle::IPv6);
    if (suits) {
      hostAddress_ = address;
      break;
    }
  }
  if (hostAddress_.empty()) {
    didFailWithError({kSondwellHostErrorDomain, kSondwellHostNotFound, "no suitable address for " + hostName_});
    return;
  }
  startWithHostAddress();
}

void Sondwell::startWithHostAddress() {
  const int family = hostAddressFamily();
  if (family != AF_INET && family != AF_INET6) {
    didFailWithError(posixError(EPROTONOSUPPORT, "address family"));
    return;
  }
  const bool ipv6 = family == AF_INET6;
  const int protocol = ipv6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  SondwellSocketKind kind = SondwellSocketKind::Datagram;
  if (fd < 0) {
    // Unprivileged ICMP sockets are off unless net.ipv4.ping_group_range admits our group;
    // a raw socket works with CAP_NET_RAW.
    const int datagramError = errno;
    fd = socket(family, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    kind = SondwellSocketKind::Raw;
    if (fd < 0) {
      const int rawError = errno;
      didFailWithError(posixError(rawError, "ICMP socket (datagram: " + std::string(std::strerror(datagramError)) +
                                                "; raw)"));
      return;
    }
  }
  if (kind == SondwellSocketKind::Datagram) {
    // The kernel writes the socket's port into the identifier field: bind it to ours,
    // or learn the one it picks.
    sockaddr_storage local{};
    socklen_t length;
    if (ipv6) {
      auto& a = reinterpret_cast<sockaddr_in6&>(local);
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(identifier_);
      length = sizeof a;
    } else {
      auto& a = reinterpret_cast<sockaddr_in&>(local);
      a.sin_family = AF_INET;
      a.sin_port = htons(identifier_);
      length = sizeof a;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0) {
      if (ipv6) reinterpret_cast<sockaddr_in6&>(local).sin6_port = 0;
      else reinterpret_cast<sockaddr_in&>(local).sin_port = 0;
      bind(fd, reinterpret_cast<sockaddr*>(&local), length);
      length = sizeof local;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        identifier_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                 : reinterpret_cast<sockaddr_in&>(local).sin_port);
      }
    }
  } else {
    filterRawSocket(fd, ipv6);
  }
  socket_ = fd;
  socketKind_ = kind;
  std::weak_ptr<Sondwell> weak = weak_from_this();
  source_ = loop_->addFd(fd, POLLIN, [weak, fd](short) {
    auto self = weak.lock();
    if (self && self->socket_ == fd) self->readData();
  });
  auto self = shared_from_this();
  if (auto d = delegate()) d->sondwellDidStartWithAddress(*this, hostAddress_);
}

std::vector<std::uint8_t> Sondwell::pingPacket(std::span<const std::uint8_t> payload) const {
  switch (hostAddressFamily()) {
    case AF_INET6:
      return SondwellPacket::pingPacket(SondwellPacket::kEchoRequestV6, identifier_, nextSequenceNumber_, payload,
                                        false);
    case AF_INET:
      return SondwellPacket::pingPacket(SondwellPacket::kEchoRequestV4, identifier_, nextSequenceNumber_, payload,
                                        true);
    default:
      return {};
  }
}

void Sondwell::sendPingWithData(std::optional<std::vector<std::uint8_t>> data) {
  auto self = shared_from_this();
  const std::uint16_t sequence = nextSequenceNumber_;
  const std::vector<std::uint8_t> payload = data ? std::move(*data) : SondwellPacket::defaultPayload(sequence);
  const std::vector<std::uint8_t> packet = pingPacket(payload);

  int error = EBADF;
  ssize_t sent = -1;
  if (socket_ >= 0 && !packet.empty()) {
    SondwellSummary summary;
    summary.sequenceNumber = sequence;
    summary.host = hostName_;
    summary.sendDate = std::chrono::steady_clock::now();
    summary.ttl = ttl_;
    summary.payloadSize = packet.size();
    pendingPings_[sequence] = summary;
    sent = sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(hostAddress_.data()),
                  static_cast<socklen_t>(hostAddress_.size()));
    error = sent < 0 ? errno : ENOBUFS;
  }
  nextSequenceNumber_ = static_cast<std::uint16_t>(nextSequenceNumber_ + 1);
  if (nextSequenceNumber_ == 0) nextSequenceNumberHasWrapped_ = true;

  auto d = delegate();
  if (!d) return;
  if (sent < 0 || static_cast<std::size_t>(sent) != packet.size() || packet.empty()) {
    d->sondwellDidFailToSendPacket(*this, packet, sequence, posixError(error, "send to " + hostName_));
  } else {
    d->sondwellDidSendPacket(*this, packet, sequence);
  }
}

void Sondwell::readData() {
  auto self = shared_from_this();
  sockaddr_storage from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n =
      recvfrom(socket_, readBuffer_.data(), readBuffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    didFailWithError(posixError(errno, "read from ICMP socket"));
    return;
  }
  if (n == 0) {
    didFailWithError(posixError(EPIPE, "read from ICMP socket"));
    return;
  }
  const std::span<const std::uint8_t> datagram(readBuffer_.data(), static_cast<std::size_t>(n));

  SondwellReplyExpectation expected;
  expected.ipv6 = hostAddressFamily() == AF_INET6;
  expected.hasIPv4Header = socketKind_ == SondwellSocketKind::Raw;
  expected.identifier = identifier_;
  expected.nextSequenceNumber = nextSequenceNumber_;
  expected.nextSequenceNumberHasWrapped = nextSequenceNumberHasWrapped_;
  SondwellReplyCheck check = SondwellPacket::validatePingResponsePacket(datagram, expected);
  if (check.kind == SondwellReplyKind::OwnRequest) return;
  if (check.kind == SondwellReplyKind::Valid && !sameHost(from, hostAddress_)) check.kind = SondwellReplyKind::Unexpected;

  auto d = delegate();
  if (check.kind != SondwellReplyKind::Valid) {
    if (d) d->sondwellDidReceiveUnexpectedPacket(*this, datagram);
    return;
  }
  const auto reply = datagram.subspan(check.icmpOffset);
  std::optional<SondwellSummary> summary;
  if (auto it = pendingPings_.find(check.sequenceNumber); it != pendingPings_.end()) {
    summary = it->second;
    summary->receiveDate = std::chrono::steady_clock::now();
    summary->host = hostName_;
    summary->status = SondwellSummary::Received;
  }
  if (!d) return;
  if (summary) {
    d->sondwellDidReceivePingResponsePacketWithSummary(*this, reply, check.sequenceNumber, *summary);
  } else {
    d->sondwellDidReceivePingResponsePacket(*this, reply, check.sequenceNumber);
  }
}

void Sondwell::stopHostResolution() {
  if (!resolution_) return;
  std::lock_guard lock(resolution_->mutex);
  resolution_->loop = nullptr;
  resolution_.reset();
}

void Sondwell::stopSocket() {
  if (socket_ < 0) return;
  if (loop_) loop_->removeFd(source_);
  close(socket_);
  socket_ = -1;
  source_ = 0;
  socketKind_ = SondwellSocketKind::Unknown;
}

void Sondwell::stop() {
  stopHostResolution();
  stopSocket();
  hostAddress_.clear();
  pendingPings_.clear();
  isPinging_ = false;
}

void Sondwell::didFailWithError(foundation::Error error) {
  auto self = shared_from_this();
  stop();
  foundation::logWarning("Sondwell", hostName_ + ": " + error.describe());
  if (auto d = delegate()) d->sondwellDidFailWithError(*this, error);
}
