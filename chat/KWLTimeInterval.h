#pragma once
// The chat's time texts: a time of today as its clock time with AM or PM, two to five
// days back as the weekday's name, anything else as the date ("yyyy-MM-dd"). "Today" is
// the clock's wall time in the formatter's zone (the local zone unless a test sets one).
// Main queue.
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"

class KWLTimeInterval {
 public:
  // The time text of a time stamp in seconds or milliseconds (above 1.4e11).
  static std::string getTimeCurrentIntervalSince1970Seconds(double stamp);
  // "yyyy-MM-dd HH:mm" of a time stamp in seconds or milliseconds.
  static std::optional<std::string> chatMessageFromTimeFromSecond(double stamp);
  static foundation::WallTime IntervalSecondsToDate(double stamp);
  static std::string getTimeCurrentInterval(foundation::WallTime date);
  // "13:07" -> "1:07 PM"; any text not of 5 characters -> "".
  static std::string getFromAMPM(const std::string& clock);
  // The localised weekday name of a Gregorian date given as decimal texts; "" for none.
  static std::string getWeekYear(const std::string& year, const std::string& month, const std::string& day);
  // The zone of the shared formatter; tests fix one ("Asia/Shanghai").
  static void setTimeZoneForTesting(const std::string& zone);
};
