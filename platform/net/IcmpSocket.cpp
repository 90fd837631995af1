/*
 * Opens a non-blocking ICMP socket and sends and receives messages on it. open prefers a datagram
 * socket, whose identifier the kernel controls, and falls back to a raw one, which keeps the
 * caller's identifier and gets a filter for echo replies. The object owns its descriptor: moving
 * hands it over, and -1 marks an object without one, on which send and receive fail with EBADF.
 * System failures come back as errors holding the errno value.
 */
#include "platform/net/IcmpSocket.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/net/IcmpEcho.h"

#ifndef ICMP_FILTER
#define ICMP_FILTER 1  // SOL_RAW option of Linux raw ICMP sockets: a mask of blocked types
#endif

namespace net {

namespace {

// Takes the code as an argument because errno may change while the text is being built; callers
// save it first.
foundation::Error posixError(int code, const std::string& what) {
  return {kPosixErrorDomain, code, what + ": " + std::strerror(code)};
}

int protocolOf(IpFamily family) {
  return family == IpFamily::V6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
}

// Keeps only echo replies, so the host's other ICMP traffic and our own requests on
// loopback do not wake the reader.
void filterEchoReplies(int fd, IpFamily family) {
  if (family == IpFamily::V6) {
    icmp6_filter filter;
    // Block everything first, then let one type through; the other order would wipe out the pass.
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &filter);
    setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
  } else {
    // A set bit blocks its type, the reverse of a pass list: echo reply is type 0, so the mask is
    // 0xFFFFFFFE.
    const std::uint32_t blocked = ~(1u << kIcmpEchoReplyV4);
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &blocked, sizeof blocked);
  }
}

// The kernel writes a ping socket's port into the identifier field: bind the socket to the
// identifier asked for, or to any when that is refused, and report the one the kernel took
// (identifier 0 asks for any, so the kernel's choice is read back in every case).
std::uint16_t bindIdentifier(int fd, IpFamily family, std::uint16_t identifier) {
  auto local = IpAddress::v4({0, 0, 0, 0});
  if (family == IpFamily::V6) local = IpAddress::v6({});
  // For a ping socket the port in the address stands for the identifier.
  auto bytes = local.socketAddress(identifier);
  if (bind(fd, reinterpret_cast<const sockaddr*>(bytes.data()), static_cast<socklen_t>(bytes.size())) != 0) {
    bytes = local.socketAddress(0);
    bind(fd, reinterpret_cast<const sockaddr*>(bytes.data()), static_cast<socklen_t>(bytes.size()));
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // If the bound address can't be read, the identifier asked for is reported as the best guess.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return identifier;
  if (family == IpFamily::V6) return ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
}

}  // namespace

foundation::Result<IcmpSocket> IcmpSocket::open(IpFamily family, std::uint16_t identifier) {
  // Unknown means no preference: datagram first, then raw.
  return open(family, identifier, IcmpSocketKind::Unknown);
}

foundation::Result<IcmpSocket> IcmpSocket::open(IpFamily family, std::uint16_t identifier, IcmpSocketKind kind) {
  if (family == IpFamily::Unknown) return posixError(EAFNOSUPPORT, "ICMP socket");
  const int domain = systemAddressFamily(family);
  const int protocol = protocolOf(family);
  int datagramError = 0;
  if (kind != IcmpSocketKind::Raw) {
    // SOCK_NONBLOCK is what lets receive come back empty instead of waiting; SOCK_CLOEXEC keeps
    // the descriptor out of programs started with exec.
    const int fd = socket(domain, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd >= 0) return IcmpSocket(fd, IcmpSocketKind::Datagram, family, bindIdentifier(fd, family, identifier));
    // Saved now, since the raw attempt below may overwrite errno.
    datagramError = errno;
    if (kind == IcmpSocketKind::Datagram) return posixError(datagramError, "ICMP datagram socket");
  }
  // Unprivileged ICMP sockets are off unless net.ipv4.ping_group_range admits one of our
  // groups; a raw socket works with CAP_NET_RAW.
  const int fd = socket(domain, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    const int rawError = errno;
    if (kind == IcmpSocketKind::Raw) return posixError(rawError, "ICMP raw socket");
    // When both attempts fail, the text names both reasons but the code is the raw socket's.
    return posixError(rawError, "ICMP socket (datagram: " + std::string(std::strerror(datagramError)) + "; raw)");
  }
  filterEchoReplies(fd, family);
  // Nothing is bound here: a raw socket also sees echo replies meant for other programs, so the
  // reader has to compare identifiers.
  return IcmpSocket(fd, IcmpSocketKind::Raw, family, identifier);
}

// The source is left with -1, so its destructor doesn't close the descriptor that now belongs
// here.
IcmpSocket::IcmpSocket(IcmpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      kind_(std::exchange(other.kind_, IcmpSocketKind::Unknown)),
      family_(other.family_),
      identifier_(other.identifier_) {}

IcmpSocket& IcmpSocket::operator=(IcmpSocket&& other) noexcept {
  // Without this test, assigning an object to itself would close its own descriptor.
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    kind_ = std::exchange(other.kind_, IcmpSocketKind::Unknown);
    family_ = other.family_;
    identifier_ = other.identifier_;
  }
  return *this;
}

IcmpSocket::~IcmpSocket() { close(); }

void IcmpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close, such as the destructor's, do nothing rather than close a number the
  // system may have reused.
  fd_ = -1;
}

foundation::Result<std::size_t> IcmpSocket::send(std::span<const std::uint8_t> message, const IpAddress& to) {
  if (fd_ < 0) return posixError(EBADF, "send to " + to.text());
  // An address of the other family is refused before the system call.
  if (to.family() != family_) return posixError(EAFNOSUPPORT, "send to " + to.text());
  const auto address = to.socketAddress();
  const ssize_t sent = sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(address.data()),
                              static_cast<socklen_t>(address.size()));
  // A full send buffer (EAGAIN) is reported as an error here, while receive treats it as nothing
  // to read.
  if (sent < 0) {
    const int error = errno;
    return posixError(error, "send to " + to.text());
  }
  return static_cast<std::size_t>(sent);
}

foundation::Result<std::optional<IcmpSocket::Datagram>> IcmpSocket::receive(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) return posixError(EBADF, "read from ICMP socket");
  sockaddr_storage from{};
  // Goes in as the room available and comes back as the length of the sender's address.
  socklen_t fromLength = sizeof from;
  // A datagram longer than the buffer is cut to fit and the rest is lost, so size never exceeds
  // the buffer.
  const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) {
    const int error = errno;
    // Nothing waiting, or a signal interrupting the call, gives an empty optional: the caller may
    // simply try again later.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return std::optional<Datagram>();
    return posixError(error, "read from ICMP socket");
  }
  Datagram datagram;
  datagram.size = static_cast<std::size_t>(n);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&from);
  // The length is capped because the kernel may report more than it stored. If the address can't
  // be read, the datagram is still returned, with from at its default.
  if (auto address = IpAddress::fromSocketAddress({bytes, std::min<std::size_t>(fromLength, sizeof from)})) {
    datagram.from = *address;
  }
  return std::optional<Datagram>(datagram);
}

}  // namespace net
