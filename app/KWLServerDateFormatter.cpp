/*
 * Reads server times that end in a numeric offset or in Z, and writes them in two forms: UTC
 * ending in Z, or local time with its offset.
 */
#include "app/KWLServerDateFormatter.h"

#include "platform/foundation/DateFormatter.h"

namespace {
constexpr const char* kReadPattern = "yyyy-MM-dd'T'HH:mm:ss.SSSxxx";
// The same form with the designator Z allowed in place of +00:00.
constexpr const char* kZuluPattern = "yyyy-MM-dd'T'HH:mm:ss.SSSXXX";
// The quoted Z is literal text, not a computed zone, so this pattern tells the truth only in a
// formatter set to UTC.
constexpr const char* kWritePattern = "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'";
}  // namespace

const foundation::DateFormatter& KWLServerDateFormatter::dateFormatterForServer() {
  static const foundation::DateFormatter formatter(kReadPattern, foundation::DateFormatter::kLocalTimeZone);
  return formatter;
}

std::optional<foundation::WallTime> KWLServerDateFormatter::dateFromStringForServer(std::string_view text) {
  // Lower-case xxx takes a numeric offset such as +08:00 but not Z, so a text ending in Z falls to
  // the second formatter; nullopt means that neither matched.
  if (auto date = dateFormatterForServer().parse(text)) return date;
  static const foundation::DateFormatter zulu(kZuluPattern, foundation::DateFormatter::kUtcTimeZone);
  return zulu.parse(text);
}

std::string KWLServerDateFormatter::stringFromDateForServer(foundation::WallTime date) {
  const foundation::DateFormatter formatter(kWritePattern, foundation::DateFormatter::kUtcTimeZone);
  return formatter.format(date);
}

std::string kwl_dateStringForServerByAddingTimeInterval(foundation::WallTime date, double seconds) {
  return KWLServerDateFormatter::dateFormatterForServer().format(date + foundation::seconds(seconds));
}
