#pragma once
// The kernel's tables of TCP sockets (/proc/net/tcp for IPv4, /proc/net/tcp6 for IPv6):
// one row per socket with its local and remote address and port and its state. The parser
// is a pure function over the table's text; reading the live table is a file read.
//
// Threads: any thread. readTcpTable blocks while it reads the file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/IpAddress.h"

namespace net {

// States as the kernel numbers them (include/net/tcp_states.h).
enum class TcpState : std::uint8_t {
  Unknown = 0,
  Established = 1,
  SynSent,
  SynReceived,
  FinWait1,
  FinWait2,
  TimeWait,
  Close,
  CloseWait,
  LastAck,
  Listen,
  Closing,
  NewSynReceived,
};

struct TcpTableRow {
  IpAddress localAddress;
  std::uint16_t localPort = 0;
  IpAddress remoteAddress;  // an IPv4-mapped IPv6 address stays IPv6: see IpAddress::unmapped
  std::uint16_t remotePort = 0;
  TcpState state = TcpState::Unknown;
};

inline constexpr const char* kProcNetPath = "/proc/net";

// The rows of a table of `family` (V4: "tcp", V6: "tcp6"), in table order. The first line
// names the columns and is skipped. A row whose slot, addresses, ports or state do not
// parse, or whose addresses have the other family's length, is left out.
std::vector<TcpTableRow> parseTcpTable(std::string_view table, IpFamily family);

// The table of `family` under `procNetPath`; nothing when it cannot be read (or for Unknown).
std::optional<std::vector<TcpTableRow>> readTcpTable(IpFamily family, const std::string& procNetPath = kProcNetPath);

}  // namespace net
