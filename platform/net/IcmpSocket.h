#pragma once
// A non-blocking socket for ICMP echo (IPv4) or ICMPv6 echo (IPv6). open() tries an
// unprivileged datagram ("ping") socket first, which the kernel allows to the groups in
// sysctl net.ipv4.ping_group_range, and falls back to a raw socket, which needs CAP_NET_RAW.
//
// The two kinds differ in what they deliver and send:
// - Datagram: the kernel owns the identifier field. The socket is bound to the identifier
//   asked for, or, when that is refused or 0, to one the kernel picks; identifier() tells
//   which. Only echo replies carrying that identifier arrive, without an IP header. Some
//   kernels let two ping sockets bind one identifier; the replies then go to one of them.
// - Raw: the identifier is the caller's business. A filter lets only echo replies in (so
//   our own requests to loopback stay out), but the replies of every pinger on the host
//   arrive. IPv4 datagrams start with their IP header.
//
// Threads: one thread at a time. The socket may be moved to another thread; register fd()
// with a run loop to learn when a reply is waiting. Closing happens on destruction.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/Error.h"
#include "platform/net/IpAddress.h"

namespace net {

enum class IcmpSocketKind : std::uint8_t { Unknown = 0, Datagram, Raw };

// Errors of system calls: the domain, the code an errno value.
inline constexpr const char* kPosixErrorDomain = "posix";

class IcmpSocket {
 public:
  // A datagram socket if permitted, else a raw one. The error names both failures.
  static foundation::Result<IcmpSocket> open(IpFamily family, std::uint16_t identifier);
  // Only the given kind (Unknown means either, as above).
  static foundation::Result<IcmpSocket> open(IpFamily family, std::uint16_t identifier, IcmpSocketKind kind);

  IcmpSocket(IcmpSocket&& other) noexcept;
  IcmpSocket& operator=(IcmpSocket&& other) noexcept;
  IcmpSocket(const IcmpSocket&) = delete;
  IcmpSocket& operator=(const IcmpSocket&) = delete;
  ~IcmpSocket();

  int fd() const { return fd_; }  // -1 once moved from
  IcmpSocketKind kind() const { return kind_; }
  IpFamily family() const { return family_; }
  // The identifier the echo messages of this socket carry (see above).
  std::uint16_t identifier() const { return identifier_; }
  // Whether received IPv4 datagrams start with their IP header (a raw IPv4 socket).
  bool deliversIPv4Header() const { return kind_ == IcmpSocketKind::Raw && family_ == IpFamily::V4; }

  // Sends one ICMP message to `to` (of the socket's family). The bytes the kernel took,
  // which a caller should compare with the message's size, or the send's errno.
  foundation::Result<std::size_t> send(std::span<const std::uint8_t> message, const IpAddress& to);

  struct Datagram {
    std::size_t size = 0;  // bytes written to the buffer
    IpAddress from;
  };
  // Reads one waiting datagram into `buffer` (a longer one is cut to its size). Nothing when
  // none is waiting; the errno of any other failure.
  foundation::Result<std::optional<Datagram>> receive(std::span<std::uint8_t> buffer);

 private:
  IcmpSocket(int fd, IcmpSocketKind kind, IpFamily family, std::uint16_t identifier)
      : fd_(fd), kind_(kind), family_(family), identifier_(identifier) {}
  void close();

  int fd_ = -1;
  IcmpSocketKind kind_ = IcmpSocketKind::Unknown;
  IpFamily family_ = IpFamily::Unknown;
  std::uint16_t identifier_ = 0;
};

}  // namespace net
