// Texts, languages and the shared number, duration and date formats.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/Json.h"
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "app/core/KWLINTLVersion.h"
#include "app/core/KWLResourceBundle.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSDate+KWLAddtions.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "app/core/NSNull+KWLAddition.h"
#include "app/core/NSString+KWLAddition.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/UserDefaults.h"

using foundation::Value;
using foundation::WallTime;

namespace {
constexpr const char* kComponent = "KWLUtility";

using TextTable = std::map<std::string, std::string, std::less<>>;

// One table per language, read from resources/texts/<language>.json at its first use.
// A missing or malformed table is logged once and behaves as an empty one.
std::shared_ptr<const TextTable> tableForLanguage(const std::string& language) {
  // The lock is held while the file is read, so two threads asking for the same new language do
  // not load it twice. The map is never freed and therefore stays usable during process exit.
  static std::mutex mutex;
  static auto* tables = new std::map<std::string, std::shared_ptr<const TextTable>>;
  std::lock_guard lock(mutex);
  const std::string path = KWLResourceBundle::pathForResource("texts/" + language + ".json");
  if (auto it = tables->find(path); it != tables->end()) return it->second;
  auto table = std::make_shared<TextTable>();
  // The language becomes part of a file path, so a slash or ".." could lead out of the texts
  // directory. Such a code gets an empty table and no read.
  if (language.empty() || language.find('/') != std::string::npos || language.find("..") != std::string::npos) {
    // Not a language code: no table.
  } else if (!foundation::fileExists(path)) {
    foundation::logWarning(kComponent, "no text table for language \"" + language + "\" at " + path);
  } else if (auto bytes = foundation::readFile(path); !bytes) {
    foundation::logWarning(kComponent, "text table unreadable: " + bytes.error().message);
  } else {
    // A parse error becomes a null value, which then fails the object test, so broken JSON and
    // JSON of another shape share one warning.
    Value parsed = foundation::parseJson(*bytes).value_or(Value());
    if (!parsed.is_object()) {
      foundation::logWarning(kComponent, "text table " + path + " is not a JSON object; texts stay as written");
    } else {
      for (auto& [key, value] : parsed.items()) {
        // Entries that are not strings are skipped, and their keys then behave as untranslated.
        if (value.is_string()) table->emplace(key, value.get<std::string>());
      }
    }
  }
  // Failed loads are stored as well. That keeps the warning to one per path, and it also means a
  // file added later is not noticed until the process restarts.
  tables->emplace(path, table);
  return table;
}

std::string storedLanguage() {
  // A missing setting and one of another type both read as "", which KWLLocalizedString takes as
  // no language chosen yet.
  auto v = foundation::UserDefaults::standard().object(KWLLanguageSettingsKey);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The pattern must hold exactly one conversion, for a long long. That value takes at most 20
// characters, and snprintf cuts off a longer result instead of overrunning the buffer.
std::string format(const char* pattern, long long value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

std::int64_t elapsedSeconds(WallTime date) {
  double s = foundation::toSeconds(foundation::Clock::current().wallNow() - date);
  if (std::isnan(s)) return 0;
  return static_cast<std::int64_t>(std::clamp(s, -9.0e18, 9.0e18));
}

}  // namespace

// ---- Language.

std::string KWLUtility::KWLLocalizedString(std::string_view text) {
  // The text in the code is itself the lookup key, so rewording it requires the same change in the
  // tables. The first call without a stored language picks one from the device and stores it.
  std::string language = storedLanguage();
  if (language.empty()) {
    const bool international = KWLINTLVersion::isINTLVersion();
    const std::string device = kwl_mostPreferredLanguage();
    std::vector<const char*> candidates = international ? std::vector<const char*>{"en"}
                                                        : std::vector<const char*>{"zh-Hans", "zh-Hant"};
    // The international version ends with "en" by match or by fallback. Otherwise a device
    // language of "zh-Hant-TW" gives "zh-Hant", and "ja-JP" matches nothing and gives "zh-Hans".
    for (const char* candidate : candidates) {
      if (kwl_containsString(device, candidate)) {
        language = candidate;
        break;
      }
    }
    if (language.empty()) language = international ? "en" : "zh-Hans";
    // From here on the stored value decides, so a later change of the device language does not
    // change the app's texts.
    foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, language);
  }
  auto table = tableForLanguage(language);
  // An empty translation counts as a missing one, and the source text is shown in its place.
  if (auto it = table->find(text); it != table->end() && !it->second.empty()) return it->second;
  return std::string(text);
}

// These three compare the stored code exactly. Until a language has been stored, all of them are
// false.
bool KWLUtility::checkLanguageHans() { return storedLanguage() == "zh-Hans"; }
bool KWLUtility::checkLanguageHant() { return storedLanguage() == "zh-Hant"; }
bool KWLUtility::checkLanguageEN() { return storedLanguage() == "en"; }

// The map sorts by code, so iteration starts with "en" and ends with "zh-Hant", whatever the order
// written here.
std::map<std::string, std::string> KWLUtility::getLanguages() {
  return {{"zh-Hans", "简体中文"}, {"zh-Hant", "正體中文"}, {"en", "English"},
          {"ja", "Japanese"},     {"ko", "Korean"},       {"ru", "Russian"}};
}

// ---- Numbers.

std::string KWLUtility::numberConversion(std::int64_t n) {
  // Negative numbers of any size leave here without commas, so the grouping below never meets a
  // sign.
  if (n < 1000) return format("%lld", n);
  // Every group of three digits gets its comma, however large the number.
  std::string digits = format("%lld", n);
  std::string out;
  // The first group has one to three digits: 1234567 has seven, so it starts with "1" and becomes
  // "1,234,567". The value 3 for an even split keeps 123456 from starting with a comma.
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out = digits.substr(0, lead);
  for (std::size_t i = lead; i < digits.size(); i += 3) out += "," + digits.substr(i, 3);
  return out;
}

std::string KWLUtility::numberConversion(const Value& n) { return numberConversion(kwl_integerValue(n)); }

std::string KWLUtility::humanReadableCount(std::int64_t n) {
  // Negative counts are shown as "0" too.
  if (n <= 0) return "0";
  if (n <= 999) return format("%lld", n);
  std::string text;
  // A decimal is worth showing only from a remainder of 100 on: 1050 gives "1k", while 1234 gives
  // "1.2k".
  if (n % 1000 > 99) {
    char buffer[64];
    const float thousands = static_cast<float>(n) / 1000.0f;
    std::snprintf(buffer, sizeof buffer, "%.1fk", static_cast<double>(thousands));
    text = buffer;
  } else {
    text = format("%lld", n / 1000) + "k";
  }
  // Rounding can still produce a zero decimal: 1999 prints as "2.0k" and is shortened to "2k".
  for (std::size_t at; (at = text.find(".0")) != std::string::npos;) text.erase(at, 2);
  return text;
}

std::string KWLUtility::alterNumber(std::optional<std::int64_t> n) { return n ? alterNumber(*n) : std::string("0"); }

std::string KWLUtility::alterNumber(std::int64_t v) {
  if (v < 10000) return format("%lld", v);
  // From 100000 on the rest is cut off, not rounded: 199999 gives "19万".
  if (v / 10000 >= 10) return format("%lld", v / 10000) + "万";
  // Tenths of ten thousand, rounded to the nearest thousand.
  const std::int64_t tenths = (v + 500) / 1000;
  // 12345 makes 12 tenths and prints "1.2万"; 19600 rounds to 20 tenths and prints "2万" without a
  // decimal.
  if (tenths % 10 == 0) return format("%lld", tenths / 10) + "万";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f万", static_cast<double>(tenths) / 10.0);
  return buffer;
}

std::string KWLUtility::alterNumber(const Value& n) {
  if (foundation::isNull(n)) return "0";
  return alterNumber(kwl_integerValue(n));
}

// ---- Durations.

std::string KWLUtility::durationWithNumber(std::optional<std::int64_t> seconds) {
  // Absent seconds stay an empty text, distinct from zero seconds, which show a 0 with its unit.
  // The attributed overload relies on the empty text to detect that there is nothing to style.
  return seconds ? durationWithNumber(*seconds) : std::string();
}

std::string KWLUtility::durationWithNumber(std::int64_t s) {
  // Only the largest fitting unit is shown and the rest is dropped: 5400 seconds read as 1 hour,
  // 59 seconds as 0 minutes. The number must stay in front, because the attributed overload splits
  // after the leading digits.
  if (s < 3600) return format("%lld", s / 60) + KWLLocalizedString("分钟");
  if (s < 86400) return format("%lld", s / 3600) + KWLLocalizedString("小时");
  return format("%lld", s / 86400) + KWLLocalizedString("天");
}

std::string KWLUtility::durationWithNumber(const Value& seconds) {
  // Null has to be caught here, since kwl_integerValue would turn it into 0 and a duration of 0
  // minutes would appear.
  if (foundation::isNull(seconds)) return {};
  return durationWithNumber(kwl_integerValue(seconds));
}

// ---- Relative times.

std::optional<std::string> KWLUtility::timeIntervalFromDate(WallTime date) {
  // Shows up to two units, and nothing at all from 30 days on.
  const std::int64_t s = elapsedSeconds(date);
  if (s < 3600) {
    // Less than a minute in either direction counts as 1 minute. A date further ahead keeps its
    // sign, so five minutes ahead gives -5.
    const std::int64_t minutes = (s >= -59 && s <= 59) ? 1 : s / 60;
    return kwl_stringWithFormat(KWLLocalizedString("%d分钟"), {std::to_string(minutes)});
  }
  if (s < 86400) {
    const std::int64_t h = s / 3600, m = (s % 3600) / 60;
    // A second unit of zero is left out: 7230 seconds are just 2 hours, 7320 seconds are 2 hours
    // and 2 minutes.
    if (s % 3600 < 60) return kwl_stringWithFormat(KWLLocalizedString("%d小时"), {std::to_string(h)});
    return kwl_stringWithFormat(KWLLocalizedString("%d小时%d分钟"), {std::to_string(h), std::to_string(m)});
  }
  // The limit is one second short of 30 days. 90000 seconds give 1 day and 1 hour.
  if (s <= 2591999) {
    const std::int64_t d = s / 86400, h = (s % 86400) / 3600;
    if (s % 86400 < 3600) return kwl_stringWithFormat(KWLLocalizedString("%d天"), {std::to_string(d)});
    return kwl_stringWithFormat(KWLLocalizedString("%d天%d小时"), {std::to_string(d), std::to_string(h)});
  }
  return std::nullopt;
}

std::string KWLUtility::relativeStringFromDate(WallTime date) {
  const std::int64_t s = elapsedSeconds(date);
  // Future dates have negative seconds and so end here as well.
  if (s < 60) return KWLLocalizedString("刚刚");
  if (s < 3600) return kwl_stringWithFormat(KWLLocalizedString("%d分钟前"), {std::to_string(s / 60)});
  if (s < 86400) return kwl_stringWithFormat(KWLLocalizedString("%d小时前"), {std::to_string(s / 3600)});
  // Yesterday means 24 to under 48 hours ago, not the previous calendar day: a date 23 hours ago
  // is given in hours even if midnight lies between.
  if (s <= 172799) return KWLLocalizedString("昨天");
  if (s < 2592000) return kwl_stringWithFormat(KWLLocalizedString("%d天前"), {std::to_string(s / 86400)});
  // A month is a flat 30 days, so 60 days give 2. The limit is one second short of 10950 days, or
  // 30 years of 365 days; older dates are written out.
  if (s <= 946079999) return kwl_stringWithFormat(KWLLocalizedString("%d个月前"), {std::to_string(s / 2592000)});
  return foundation::DateFormatter("yyyy年MM月dd日").format(date);
}

std::string KWLUtility::hourWithDateString(std::optional<std::string_view> serverDate) {
  std::int64_t s = 0;  // an unreadable date counts as now
  if (serverDate) {
    // The server writes an offset ("+08:00") or, for UTC, the designator "Z".
    static const foundation::DateFormatter withOffset("yyyy-MM-dd'T'HH:mm:ss.SSSxxx", foundation::DateFormatter::kUtcTimeZone);
    static const foundation::DateFormatter withZulu("yyyy-MM-dd'T'HH:mm:ss.SSSXXX", foundation::DateFormatter::kUtcTimeZone);
    auto date = withOffset.parse(*serverDate);
    // The lower-case pattern letters do not accept "Z", so a UTC date is only read by this second
    // attempt.
    if (!date) date = withZulu.parse(*serverDate);
    if (date) s = elapsedSeconds(*date);
  }
  // Hours are the largest unit, so two days read "48H" and 5400 seconds "1H". Dates ahead keep a
  // minus sign.
  if (s >= 3600 || s <= -3600) return format("%lldH", s / 3600);
  return format("%lldm", s / 60);
}

std::optional<std::string> kwl_timeAgo(WallTime date) {
  const double e = foundation::toSeconds(foundation::Clock::current().wallNow() - date);
  // The bound keeps the casts below within the integer's range.
  if (std::isnan(e) || std::abs(e) > 9.0e15) return std::nullopt;
  // Drops whole days and keeps the sign: a date 26 hours ago leaves 7200 seconds and reads as 2
  // hours ago.
  const double r = e - 86400.0 * std::trunc(e / 86400.0);
  if (static_cast<std::int64_t>(r) >= 3600) {
    return kwl_stringWithFormat(KWLLocalizedString("%@小时前"), {std::to_string(static_cast<std::int64_t>(r) / 3600)});
  }
  const std::int64_t q = static_cast<std::int64_t>(r - 3600.0 * std::trunc(r / 3600.0));
  const std::int64_t minutes = (q >= -59 && q <= 59) ? 1 : q / 60;
  // A date 90 seconds ahead arrives here as -1 and gets no text, while one 30 seconds ahead has
  // already been counted as 1 minute.
  if (minutes < 1) return std::nullopt;
  return kwl_stringWithFormat(KWLLocalizedString("%@分钟前"), {std::to_string(minutes)});
}

// ---- Dates.

std::optional<WallTime> KWLUtility::dateFromString(std::string_view text) {
  // Uses the same pattern as stringByDate, so a text written there can be read back here, less the
  // fractions of a second. Change both together.
  return foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").parse(text);
}

std::string KWLUtility::stringByDate(WallTime date) { return foundation::DateFormatter("yyyy-MM-dd HH:mm:ss").format(date); }

std::string KWLUtility::stringFromDate(WallTime date) { return foundation::DateFormatter("yyyy年MM月dd日 HH:mm").format(date); }

// Gives the time of day only, without a date.
std::string KWLUtility::relativeDateStringFromDate(WallTime date) {
  // The device locale's short time style, made once.
  static const foundation::DateFormatter* formatter = [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(kwl_mostPreferredLanguage(), status);
    // A language tag that ICU cannot read falls back to the US style.
    if (U_FAILURE(status)) locale = icu::Locale::getUS();
    std::unique_ptr<icu::DateFormat> icuFormat(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    std::string pattern = "HH:mm";
    // If ICU yields no format, or one of another class, the cast gives null and "HH:mm" stays in
    // use.
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(icuFormat.get())) {
      icu::UnicodeString p;
      simple->toPattern(p);
      // toUTF8String appends, so the default has to be cleared first.
      pattern.clear();
      p.toUTF8String(pattern);
    }
    // Never freed, and built from the device language at the first call; a later language change
    // does not reach it.
    return new foundation::DateFormatter(pattern, foundation::DateFormatter::kLocalTimeZone, locale.getName());
  }();
  return formatter->format(date);
}
