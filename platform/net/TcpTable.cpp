/*
 * Turns the kernel's text tables of TCP sockets into typed rows. readTcpTable chooses the file by
 * family and hands its text to parseTcpTable, which drops the heading and passes each further line
 * to parseRow. That in turn has parseEndpoint decode both address and port pairs, and any failure
 * on the way discards that one row and leaves the others.
 */
#include "platform/net/TcpTable.h"

#include <array>
#include <utility>

#include "platform/foundation/FileSystem.h"
#include "platform/net/Hex.h"
#include "platform/net/TextLines.h"

namespace net {

namespace {

// The kernel prints each 32-bit word of an address as a number in host byte order, so on a
// little-endian machine the bytes of every word come out reversed.
template <std::size_t N>
bool parseAddressWords(std::string_view hex, std::array<std::uint8_t, N>& out) {
  if (!parseHexBytes(hex, out)) return false;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (std::size_t w = 0; w + 4 <= N; w += 4) {
    std::swap(out[w], out[w + 3]);
    std::swap(out[w + 1], out[w + 2]);
  }
#endif
  return true;
}

// "HEXADDRESS:HEXPORT" of the table's family.
bool parseEndpoint(std::string_view field, IpFamily family, IpAddress& address, std::uint16_t& port) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  // The port is printed as an ordinary number, so it needs no byte swap: 1F90 is 8080.
  const auto number = parseHexNumber(field.substr(colon + 1), 4);
  if (!number) return false;
  const auto hex = field.substr(0, colon);
  if (family == IpFamily::V4) {
    std::array<std::uint8_t, 4> bytes;
    if (!parseAddressWords(hex, bytes)) return false;
    address = IpAddress::v4(bytes);
  } else {
    std::array<std::uint8_t, 16> bytes;
    if (!parseAddressWords(hex, bytes)) return false;
    address = IpAddress::v6(bytes);
  }
  port = static_cast<std::uint16_t>(*number);
  return true;
}

// "sl local_address rem_address st ...": the slot ends with ':', the state is two hex digits.
std::optional<TcpTableRow> parseRow(std::string_view line, IpFamily family) {
  const auto words = splitWords(line);
  if (words.size() < 4) return std::nullopt;
  const auto slot = words[0];
  if (slot.size() < 2 || slot.back() != ':') return std::nullopt;
  for (char c : slot.substr(0, slot.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  TcpTableRow row;
  if (!parseEndpoint(words[1], family, row.localAddress, row.localPort)) return std::nullopt;
  if (!parseEndpoint(words[2], family, row.remoteAddress, row.remotePort)) return std::nullopt;
  const auto state = parseHexNumber(words[3], 2);
  // The range check comes before the cast so that the result is a named state: 0A is 10, Listen,
  // while 0D lies past the last one.
  if (!state || *state == 0 || *state > static_cast<std::uint32_t>(TcpState::NewSynReceived)) return std::nullopt;
  row.state = static_cast<TcpState>(*state);
  return row;
}

}  // namespace

std::vector<TcpTableRow> parseTcpTable(std::string_view table, IpFamily family) {
  std::vector<TcpTableRow> rows;
  // parseEndpoint treats every family but V4 as IPv6, so Unknown has to be turned away here.
  if (family == IpFamily::Unknown) return rows;
  bool header = true;
  forEachLine(table, [&](std::string_view line) {
    if (header) {
      header = false;
      return;
    }
    if (auto row = parseRow(line, family)) rows.push_back(*row);
  });
  return rows;
}

std::optional<std::vector<TcpTableRow>> readTcpTable(IpFamily family, const std::string& procNetPath) {
  // Refused before the file name is chosen, since anything but V4 would select tcp6.
  if (family == IpFamily::Unknown) return std::nullopt;
  auto text = foundation::readFile(foundation::joinPath(procNetPath, family == IpFamily::V4 ? "tcp" : "tcp6"));
  if (!text) return std::nullopt;
  return parseTcpTable(*text, family);
}

}  // namespace net
