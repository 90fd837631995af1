#include "platform/foundation/DateFormatter.h"

#include <cmath>
#include <mutex>

#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/foundation/Log.h"

namespace foundation {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::unique_ptr<icu::TimeZone> makeTimeZone(const std::string& id) {
  if (id.empty() || id == DateFormatter::kLocalTimeZone) {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
  }
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(fromUtf8(id)));
  if (!zone || *zone == icu::TimeZone::getUnknown()) {
    logWarning("DateFormatter", "unknown time zone \"" + id + "\", using UTC");
    zone.reset(icu::TimeZone::createTimeZone(u"UTC"));
  }
  return zone;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

struct DateFormatter::Impl {
  // SimpleDateFormat keeps a calendar that format and parse change: one caller at a time.
  std::mutex mutex;
  std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string pattern, std::string timeZone, std::string locale)
    : pattern_(std::move(pattern)), impl_(std::make_unique<Impl>()) {
  std::unique_ptr<icu::TimeZone> zone = makeTimeZone(timeZone);
  icu::UnicodeString zoneId;
  zone->getID(zoneId);
  zoneId.toUTF8String(timeZoneId_);

  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(fromUtf8(pattern_), icu::Locale(locale.c_str()), status);
  if (U_FAILURE(status)) {
    logError("DateFormatter", "unusable date pattern \"" + pattern_ + "\": " + u_errorName(status));
    return;
  }
  format->adoptTimeZone(zone.release());
  // Strict reading: no lenient field rollover, no skipped white space or partial literals.
  format->setLenient(false);
  format->setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
  format->setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
  format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
  format->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
  impl_->format = std::move(format);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(WallTime time) const {
  if (!impl_->format) return {};
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
  icu::UnicodeString text;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->format->format(static_cast<UDate>(ms), text);
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

constexpr std::size_t kMaxDigitRun = 20;

std::optional<WallTime> DateFormatter::parse(std::string_view text) const {
  if (!impl_->format || text.empty() || text.size() > 1000) return std::nullopt;
  // ICU skips white space before the first field even when parsing strictly.
  if (isAsciiSpace(text.front()) && (pattern_.empty() || !isAsciiSpace(pattern_.front()))) return std::nullopt;
  // ICU's number parsing divides by zero (SIGFPE) on a run of 35 or more digits in a
  // fraction field; no date field needs more than 20 digits in a row.
  std::size_t digits = 0;
  for (char c : text) {
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits > kMaxDigitRun) return std::nullopt;
  }
  const icu::UnicodeString source = fromUtf8(text);
  icu::ParsePosition position(0);
  UDate ms = 0;
  {
    std::lock_guard lock(impl_->mutex);
    ms = impl_->format->parse(source, position);
  }
  if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) return std::nullopt;
  // Keep within what a WallTime holds (about ±292 years around 1970 in nanoseconds).
  constexpr double kLimitMs = 9.0e12;
  if (!std::isfinite(ms) || std::fabs(ms) > kLimitMs) return std::nullopt;
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::milliseconds(std::llround(ms))));
}

}  // namespace foundation
