/*
 * Formats chat times by turning both the message time and the present into "yyyy-MM-dd HH:mm"
 * texts and comparing their parts. A stamp first becomes a wall time in IntervalSecondsToDate,
 * then getTimeCurrentInterval picks clock time, weekday or date. One lazily made formatter is
 * shared by these calls, so both texts are in the same zone.
 */
#include "chat/KWLTimeInterval.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/core/KWLUtility.h"
#include "platform/foundation/DateFormatter.h"

namespace {

std::unique_ptr<foundation::DateFormatter>& formatterSlot() {
  static std::unique_ptr<foundation::DateFormatter> formatter;
  return formatter;
}

const foundation::DateFormatter& formatter() {
  auto& slot = formatterSlot();
  if (!slot) slot = std::make_unique<foundation::DateFormatter>("yyyy-MM-dd HH:mm");
  return *slot;
}

std::optional<int> number(const std::string& text) {
  // Nine digits at most keep the value inside an int, as 999999999 is below 2^31.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

void KWLTimeInterval::setTimeZoneForTesting(const std::string& zone) {
  formatterSlot() = std::make_unique<foundation::DateFormatter>("yyyy-MM-dd HH:mm", zone);
}

foundation::WallTime KWLTimeInterval::IntervalSecondsToDate(double stamp) {
  // The size tells the unit: 1700000000000 is above the limit and becomes 1700000000 seconds,
  // while 1700000000 is taken as it is.
  const double seconds = stamp > 1.4e11 ? stamp / 1000.0 : stamp;
  return foundation::fromUnixSeconds(seconds);
}

std::optional<std::string> KWLTimeInterval::chatMessageFromTimeFromSecond(double stamp) {
  std::string text = formatter().format(IntervalSecondsToDate(stamp));
  if (text.empty()) return std::nullopt;
  return text;
}

std::string KWLTimeInterval::getTimeCurrentIntervalSince1970Seconds(double stamp) {
  return getTimeCurrentInterval(IntervalSecondsToDate(stamp));
}

std::string KWLTimeInterval::getTimeCurrentInterval(foundation::WallTime date) {
  const auto& f = formatter();
  const std::string text = f.format(date);
  const std::string now = f.format(foundation::Clock::current().wallNow());
  // A full text has 16 characters; anything shorter would break the fixed substring positions
  // below.
  if (text.size() < 16 || now.size() < 16) return "";
  const std::string day = text.substr(0, 10);
  if (day == now.substr(0, 10)) return getFromAMPM(text.substr(11, 5));
  const auto midnight = f.parse(now.substr(0, 10) + " 00:00");
  const auto minute = f.parse(text);
  if (midnight && minute) {
    // Counted from today's midnight back to the message. If today is 2024-05-10, 05-08 22:00 is
    // 93600 seconds back and shows its weekday, while 05-09 22:00 is 7200 and shows the date. A
    // future day gives a negative count and also shows the date.
    const auto x = std::chrono::duration_cast<std::chrono::seconds>(*midnight - *minute).count();
    if (x >= 86400 && x < 5 * 86400) return getWeekYear(text.substr(0, 4), text.substr(5, 2), text.substr(8, 2));
  }
  return day;
}

std::string KWLTimeInterval::getFromAMPM(const std::string& clock) {
  if (clock.size() != 5) return "";
  const int hour = std::atoi(clock.substr(0, 2).c_str());
  if (hour < 12) return clock + " AM";
  // Noon stays 12, since subtracting would give 0; morning hours keep their leading zero, as in
  // "09:05 AM".
  if (hour == 12) return clock + " PM";
  return std::to_string(hour - 12) + clock.substr(2) + " PM";
}

std::string KWLTimeInterval::getWeekYear(const std::string& year, const std::string& month, const std::string& day) {
  static const char* const kNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  const auto y = number(year), m = number(month), d = number(day);
  if (!y || !m || !d) return "";
  const std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*m)},
                                         std::chrono::day{static_cast<unsigned>(*d)}};
  // Rejects impossible dates such as 02-30 before the conversion to days, so the weekday index
  // stays within 0 to 6.
  if (!date.ok()) return "";
  const unsigned weekday = std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding();  // 0 = Sunday
  return KWLLocalizedString(kNames[weekday]);
}
