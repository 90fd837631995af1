/*
 * Turns server date texts into instants and instants back into texts. Reading tries a
 * fixed-position parser first, then the shared formatter, then one that also takes Z; the first to
 * give a date wins, and the last one's failure is the final answer. Writing normally goes out in
 * UTC, while the interval helper writes through the shared formatter and so in device time.
 */
#include "models/base/KWLServerDateFormatter.h"

#include <chrono>

#include "platform/foundation/DateFormatter.h"

namespace {

// Reads exactly `count` decimal digits, or gives -1 if one of them is something else, signs and
// spaces included. The range is not checked here, so the caller must know that at + count fits
// within the text.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The server's own form, "2016-03-01T10:20:30.123+08:00" or "...123Z", read without ICU
// (replies carry a date per model, and ICU's parser dominates model building). Anything
// else goes to the formatter, which decides.
std::optional<foundation::WallTime> parseServerForm(std::string_view t) {
  // Z ends a text of 24 characters and an offset such as +08:00 one of 29. This test comes first
  // because the fixed indexes below rely on the length.
  if (t.size() != 24 && t.size() != 29) return std::nullopt;
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.') return std::nullopt;
  const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
  const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2), ms = digits(t, 20, 3);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || ms < 0) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  int offsetMinutes = 0;
  if (t.size() == 24) {
    if (t[23] != 'Z') return std::nullopt;
  } else {
    if ((t[23] != '+' && t[23] != '-') || t[26] != ':') return std::nullopt;
    const int oh = digits(t, 24, 2), om = digits(t, 27, 2);
    if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
    // "+08:00" becomes 480 minutes and "-03:30" becomes -210.
    offsetMinutes = (oh * 60 + om) * (t[23] == '-' ? -1 : 1);
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Catches what the digit tests let through, such as month 13 or 30 February.
  if (!date.ok()) return std::nullopt;
  const auto local = std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                     std::chrono::minutes(minute) + std::chrono::seconds(second) + std::chrono::milliseconds(ms);
  // Local time is ahead of UTC for a positive offset, so the offset is subtracted: 10:20 at +08:00
  // is 02:20 UTC.
  const auto utc = local - std::chrono::minutes(offsetMinutes);
  // A WallTime counts nanoseconds in 64 bits (about 1678 to 2261); other years do not fit.
  constexpr auto kLimit = std::chrono::duration_cast<std::chrono::milliseconds>(foundation::WallTime::duration::max());
  // Compared in milliseconds, before the cast to the finer unit could overflow.
  if (utc >= kLimit || utc <= -kLimit) return std::nullopt;
  return foundation::WallTime(std::chrono::duration_cast<foundation::WallTime::duration>(utc));
}

constexpr const char* kReadPattern = "yyyy-MM-dd'T'HH:mm:ss.SSSxxx";
// The same form with the designator Z allowed in place of +00:00.
constexpr const char* kZuluPattern = "yyyy-MM-dd'T'HH:mm:ss.SSSXXX";
// The quoted Z is literal text, not a computed offset, so the pattern is true only in a formatter
// set to UTC.
constexpr const char* kWritePattern = "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'";
}  // namespace

const foundation::DateFormatter& KWLServerDateFormatter::dateFormatterForServer() {
  static const foundation::DateFormatter formatter(kReadPattern, foundation::DateFormatter::kLocalTimeZone);
  return formatter;
}

std::optional<foundation::WallTime> KWLServerDateFormatter::dateFromStringForServer(std::string_view text) {
  if (auto date = parseServerForm(text)) return date;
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
