#pragma once
// An IPv4 or IPv6 address as a value, its standard text, literal checks, and the system's
// socket-address form (sockaddr_in / sockaddr_in6 bytes) for the calls that need one.
// Pure functions and a plain value; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

enum class IpFamily : std::uint8_t { Unknown = 0, V4, V6 };

// AF_INET, AF_INET6, or AF_UNSPEC for Unknown; and back (Unknown for any other value).
int systemAddressFamily(IpFamily family);
IpFamily ipFamilyFromSystem(int addressFamily);

class IpAddress {
 public:
  IpAddress() = default;  // family Unknown, no bytes
  static IpAddress v4(const std::array<std::uint8_t, 4>& bytes);
  static IpAddress v6(const std::array<std::uint8_t, 16>& bytes, std::uint32_t scopeId = 0);

  // A dotted-quad IPv4 or a textual IPv6 literal, exactly as inet_pton takes it: no
  // surrounding space, no zone ("%eth0"), no brackets, no embedded NUL.
  static std::optional<IpAddress> parse(std::string_view literal);
  // The address (and IPv6 zone) of a sockaddr_in or sockaddr_in6 held in `bytes`; nothing
  // for another family or too few bytes.
  static std::optional<IpAddress> fromSocketAddress(std::span<const std::uint8_t> bytes);

  IpFamily family() const { return family_; }
  // 4 bytes for IPv4, 16 for IPv6, none for Unknown; network order.
  std::span<const std::uint8_t> bytes() const;
  // The IPv6 zone (interface index) of a link-local address; 0 when there is none.
  std::uint32_t scopeId() const { return scopeId_; }

  bool isV4Mapped() const;  // ::ffff:a.b.c.d
  // The IPv4 address inside an IPv4-mapped IPv6 address; otherwise this address.
  IpAddress unmapped() const;

  // inet_ntop's text ("192.0.2.1", "2001:db8::1"), without a zone; empty for Unknown.
  std::string text() const;
  // sockaddr_in or sockaddr_in6 bytes with `port` and the zone; empty for Unknown.
  std::vector<std::uint8_t> socketAddress(std::uint16_t port = 0) const;

  // Same family and bytes. The zone does not take part: a reply from fe80::1 on any
  // interface is from fe80::1.
  friend bool operator==(const IpAddress& a, const IpAddress& b) {
    return a.family_ == b.family_ && a.bytes_ == b.bytes_;
  }

 private:
  IpFamily family_ = IpFamily::Unknown;
  std::array<std::uint8_t, 16> bytes_{};  // IPv4 uses the first four
  std::uint32_t scopeId_ = 0;
};

// Literal checks: whether `text` is, as a whole, an address of that family.
bool isIPv4Literal(std::string_view text);
bool isIPv6Literal(std::string_view text);
inline bool isIpLiteral(std::string_view text) { return isIPv4Literal(text) || isIPv6Literal(text); }

}  // namespace net
