/*
 * Reads a push payload into properties and takes numeric identifiers out of app links. A link goes
 * through KWLURLParts::parse(), which splits it into scheme, host and path components; idForHost()
 * then compares the host with the expected one and passes the last component to longLongValue().
 * broadcastID() and userID() run this on the payload's own url at each call, while the static
 * parsers take the link as an argument.
 */
#include "models/app/KWLRemoteNotificationUserInfo.h"

#include "platform/foundation/Json.h"

#include <cctype>
#include <limits>

#include "models/base/KWLModelTable.h"

KWLURLParts KWLURLParts::parse(std::string_view url) {
  KWLURLParts parts;
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return parts;
  parts.scheme = std::string(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // Cut first, so that a slash or "@" inside a query or fragment is not taken for part of the host
  // or path.
  if (const auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  std::string_view path = rest;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // User info must go before the port: cutting "a:b@users" at its last colon first would leave
    // "a" as the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (const auto port = authority.rfind(':'); port != std::string_view::npos) authority = authority.substr(0, port);
    parts.host = std::string(authority);
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!path.empty() && path.front() == '/') {
    parts.pathComponents.push_back("/");
    std::size_t start = 1;
    // start may equal the size after a trailing slash; substr() then gives an empty piece, which
    // is skipped like that of a double slash.
    while (start <= path.size()) {
      const auto end = path.find('/', start);
      const auto piece = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (!piece.empty()) parts.pathComponents.emplace_back(piece);
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  return parts;
}

const KWLModelTable& KWLRemoteNotificationUserInfo::modelTable() const {
  using M = KWLRemoteNotificationUserInfo;
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&M::pushMessageID_>("pushMessageID", "_j_msgid")
        .map<&M::action_>("action", "action")
        .map<&M::alert_>("alert", "aps.alert")
        .map<&M::badge_>("badge", "badge")
        .map<&M::sound_>("sound", "sound")
        .map<&M::url_>("url", "url")
        .map<&M::type_>("type", "type");
    return t;
  }();
  return table;
}

std::int64_t KWLRemoteNotificationUserInfo::longLongValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, since signed overflow is undefined. After 922337203685477580 a 7
    // still fits and gives the maximum, while an 8 returns the limit for the sign.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

namespace {
std::optional<std::int64_t> idForHost(std::string_view url, std::string_view host) {
  const auto parts = KWLURLParts::parse(url);
  if (parts.host != host) return std::nullopt;
  return KWLRemoteNotificationUserInfo::longLongValue(parts.lastPathComponent());
}
}  // namespace

std::optional<std::int64_t> KWLRemoteNotificationUserInfo::parseBroadcastIDFromURL(std::string_view url) {
  return idForHost(url, "broadcasts");
}
std::optional<std::int64_t> KWLRemoteNotificationUserInfo::parseUserIDFromURL(std::string_view url) {
  return idForHost(url, "users");
}
std::optional<std::int64_t> KWLRemoteNotificationUserInfo::parseUserIDFromBroadcastUserURL(std::string_view url) {
  return idForHost(url, "live_broadcast_of_user");
}

std::optional<std::int64_t> KWLRemoteNotificationUserInfo::broadcastID() const {
  return url() ? parseBroadcastIDFromURL(*url()) : std::nullopt;
}
// Answers for the host "users" alone; a "live_broadcast_of_user" link gives nullopt here.
std::optional<std::int64_t> KWLRemoteNotificationUserInfo::userID() const {
  return url() ? parseUserIDFromURL(*url()) : std::nullopt;
}
