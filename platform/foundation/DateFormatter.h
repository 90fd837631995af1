#pragma once
// Dates as text with a fixed pattern ("yyyy-MM-dd'T'HH:mm:ss.SSSxxx"), a time zone and
// a locale (ICU). Parsing is strict: the whole text must match the pattern.
// Made once, then any thread may format and parse with the same formatter.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Clock.h"

namespace foundation {

class DateFormatter {
 public:
  // The locale that reads and writes fixed formats the same everywhere.
  static constexpr const char* kPosixLocale = "en_US_POSIX";
  // Time zone of the process (TZ, else /etc/localtime). "" means the same.
  static constexpr const char* kLocalTimeZone = "local";
  static constexpr const char* kUtcTimeZone = "UTC";

  // `timeZone`: kLocalTimeZone, kUtcTimeZone or an ID such as "Asia/Shanghai". An unknown
  // ID falls back to UTC and an unusable pattern formats as "" and parses nothing; both log once.
  explicit DateFormatter(std::string pattern, std::string timeZone = kLocalTimeZone,
                         std::string locale = kPosixLocale);
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  const std::string& pattern() const { return pattern_; }
  // The zone actually used ("UTC", "Asia/Shanghai", the local zone's ID).
  const std::string& timeZoneId() const { return timeZoneId_; }

  // The time in this pattern and zone; sub-millisecond parts are cut off.
  std::string format(WallTime time) const;
  // The instant the text denotes; nullopt when the text does not match the pattern
  // entirely (missing fields, extra text, out-of-range fields such as month 13).
  std::optional<WallTime> parse(std::string_view text) const;

 private:
  struct Impl;
  std::string pattern_;
  std::string timeZoneId_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace foundation
