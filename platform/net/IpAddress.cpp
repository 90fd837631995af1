/*
 * Converts addresses between text, raw bytes and the system's socket structures. Parsing and
 * socket-address reading both end in v4() or v6(), which set the family that bytes(), text() and
 * socketAddress() later switch on. Bytes stay in network order throughout, so only the port needs
 * converting. The zone enters through v6() and leaves through socketAddress(), while text() omits
 * it.
 */
#include "platform/net/IpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace net {

int systemAddressFamily(IpFamily family) {
  switch (family) {
    case IpFamily::V4:
      return AF_INET;
    case IpFamily::V6:
      return AF_INET6;
    default:
      return AF_UNSPEC;
  }
}

IpFamily ipFamilyFromSystem(int addressFamily) {
  if (addressFamily == AF_INET) return IpFamily::V4;
  if (addressFamily == AF_INET6) return IpFamily::V6;
  return IpFamily::Unknown;
}

IpAddress IpAddress::v4(const std::array<std::uint8_t, 4>& bytes) {
  IpAddress a;
  a.family_ = IpFamily::V4;
  // The other twelve bytes stay zero from the member initializer; operator== compares all sixteen,
  // so equal IPv4 addresses depend on that.
  std::memcpy(a.bytes_.data(), bytes.data(), bytes.size());
  return a;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& bytes, std::uint32_t scopeId) {
  IpAddress a;
  a.family_ = IpFamily::V6;
  a.bytes_ = bytes;
  a.scopeId_ = scopeId;
  return a;
}

std::optional<IpAddress> IpAddress::parse(std::string_view literal) {
  // inet_pton reads a C string: an embedded NUL would cut the text short and let trailing
  // junk through, and the longest IPv6 text fits INET6_ADDRSTRLEN.
  if (literal.empty() || literal.size() >= INET6_ADDRSTRLEN || literal.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // The zeroed buffer supplies the terminator: the check above leaves at least one byte free after
  // the literal.
  char text[INET6_ADDRSTRLEN] = {};
  std::memcpy(text, literal.data(), literal.size());
  std::array<std::uint8_t, 4> v4Bytes;
  if (inet_pton(AF_INET, text, v4Bytes.data()) == 1) return v4(v4Bytes);
  std::array<std::uint8_t, 16> v6Bytes;
  if (inet_pton(AF_INET6, text, v6Bytes.data()) == 1) return v6(v6Bytes);
  return std::nullopt;
}

std::optional<IpAddress> IpAddress::fromSocketAddress(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof(sa_family_t)) return std::nullopt;
  sa_family_t family;
  // Copied rather than read through a cast pointer, because the span may start at an address not
  // aligned for the structure.
  std::memcpy(&family, bytes.data(), sizeof family);
  // A longer buffer, such as a whole sockaddr_storage, is accepted and its excess ignored.
  if (family == AF_INET && bytes.size() >= sizeof(sockaddr_in)) {
    sockaddr_in a;
    std::memcpy(&a, bytes.data(), sizeof a);
    std::array<std::uint8_t, 4> b;
    std::memcpy(b.data(), &a.sin_addr, b.size());
    return v4(b);
  }
  if (family == AF_INET6 && bytes.size() >= sizeof(sockaddr_in6)) {
    sockaddr_in6 a;
    std::memcpy(&a, bytes.data(), sizeof a);
    std::array<std::uint8_t, 16> b;
    std::memcpy(b.data(), &a.sin6_addr, b.size());
    return v6(b, a.sin6_scope_id);
  }
  return std::nullopt;
}

// The span points into this object, so it must not outlive it or be taken from a temporary that is
// about to end.
std::span<const std::uint8_t> IpAddress::bytes() const {
  switch (family_) {
    case IpFamily::V4:
      return {bytes_.data(), 4};
    case IpFamily::V6:
      return {bytes_.data(), 16};
    default:
      return {};
  }
}

bool IpAddress::isV4Mapped() const {
  static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return family_ == IpFamily::V6 && std::memcmp(bytes_.data(), kPrefix, sizeof kPrefix) == 0;
}

IpAddress IpAddress::unmapped() const {
  if (!isV4Mapped()) return *this;
  return v4({bytes_[12], bytes_[13], bytes_[14], bytes_[15]});
}

std::string IpAddress::text() const {
  char out[INET6_ADDRSTRLEN] = {};
  if (family_ == IpFamily::Unknown || !inet_ntop(systemAddressFamily(family_), bytes_.data(), out, sizeof out)) {
    return {};
  }
  return out;
}

std::vector<std::uint8_t> IpAddress::socketAddress(std::uint16_t port) const {
  std::vector<std::uint8_t> out;
  if (family_ == IpFamily::V4) {
    // Zero-initialized so that the padding in sin_zero is zero in the bytes handed out.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Ports travel high byte first: 443 (0x01BB) is stored as 01 BB.
    a.sin_port = htons(port);
    std::memcpy(&a.sin_addr, bytes_.data(), 4);
    out.resize(sizeof a);
    std::memcpy(out.data(), &a, sizeof a);
  } else if (family_ == IpFamily::V6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    std::memcpy(&a.sin6_addr, bytes_.data(), 16);
    a.sin6_scope_id = scopeId_;
    out.resize(sizeof a);
    std::memcpy(out.data(), &a, sizeof a);
  }
  return out;
}

bool isIPv4Literal(std::string_view text) {
  auto a = IpAddress::parse(text);
  return a && a->family() == IpFamily::V4;
}

bool isIPv6Literal(std::string_view text) {
  auto a = IpAddress::parse(text);
  return a && a->family() == IpFamily::V6;
}

}  // namespace net
