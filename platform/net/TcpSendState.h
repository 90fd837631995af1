#pragma once
// The send side of this machine's TCP connections, from the kernel's socket diagnostics
// (NETLINK_SOCK_DIAG with TCP_INFO): for the first established IPv4 connection to an
// address, how far it has sent, how far the peer has acknowledged, and the peer's window.
// Sequence positions count bytes from the connection's start; only their differences
// mean anything.
//
// Threads: any thread; each call asks the kernel afresh.
#include <cstdint>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/net/IpAddress.h"

namespace net {

struct TcpSendState {
  std::uint64_t sndNxt = 0;  // the next byte to send (sent, retransmissions counted once)
  std::uint64_t sndUna = 0;  // the first byte not yet acknowledged
  std::uint32_t sndWnd = 0;  // the window the peer last advertised, in bytes
};

// Nothing when no established connection goes to `remote` (an IPv4 address); an error
// (domain "posix") when the kernel cannot be asked.
foundation::Result<std::optional<TcpSendState>> tcpSendStateTo(const IpAddress& remote);

}  // namespace net
