#pragma once
// The date texts exchanged with the server. Read: "yyyy-MM-dd'T'HH:mm:ss.SSS" and an
// ISO 8601 offset with a colon (+08:00) or the designator Z; anything else reads as no
// date. Written: UTC with a literal Z. The shared formatter is made once, on first use,
// and may then be used from any thread. Any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Clock.h"

namespace foundation {
class DateFormatter;
}

class KWLServerDateFormatter {
 public:
  // The shared formatter: pattern "yyyy-MM-dd'T'HH:mm:ss.SSSxxx" in the device's time zone.
  static const foundation::DateFormatter& dateFormatterForServer();
  // The instant the text denotes; nullopt when it does not match the pattern.
  static std::optional<foundation::WallTime> dateFromStringForServer(std::string_view text);
  // "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" in UTC.
  static std::string stringFromDateForServer(foundation::WallTime date);
};

// The date plus `seconds`, written by the shared formatter (device time and its offset).
std::string kwl_dateStringForServerByAddingTimeInterval(foundation::WallTime date, double seconds);
