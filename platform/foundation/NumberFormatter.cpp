/*
 * Formats numbers as localised text and parses such text back, through two ICU objects built once
 * in the constructor from the same options. Formatting falls back to plain std::to_string text
 * when ICU reports an error; parsing answers nullopt. Both parse methods go through parseWhole,
 * which accepts a text only if the number fills it, and then differ in how they convert the
 * result. Each ICU object has its own mutex, so formatting never waits for parsing.
 */
#include "platform/foundation/NumberFormatter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <unicode/fmtable.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include "platform/foundation/Log.h"

namespace foundation {
namespace {

UNumberFormatRoundingMode icuRounding(RoundingMode mode) {
  switch (mode) {
    case RoundingMode::HalfEven: return UNUM_ROUND_HALFEVEN;
    case RoundingMode::HalfUp: return UNUM_ROUND_HALFUP;
    case RoundingMode::HalfDown: return UNUM_ROUND_HALFDOWN;
    case RoundingMode::Up: return UNUM_ROUND_UP;
    case RoundingMode::Down: return UNUM_ROUND_DOWN;
    case RoundingMode::Ceiling: return UNUM_ROUND_CEILING;
    case RoundingMode::Floor: return UNUM_ROUND_FLOOR;
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return UNUM_ROUND_HALFEVEN;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  // Empty or all-blank text ends here, so the search for the last character below always finds
  // one.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace

struct NumberFormatter::Impl {
  // ICU documents the formatter as thread-safe, but it compiles itself lazily after its
  // first calls, synchronised by atomics inside ICU that race detectors cannot see; one lock
  // keeps the order visible (formatting is short and rarely contended).
  std::mutex formatMutex;
  icu::number::LocalizedNumberFormatter formatter;
  // The parser keeps state while it works; one caller at a time.
  std::mutex parseMutex;
  // Null when ICU could not make a parser for the locale; parseWhole then refuses every text,
  // while formatting still works.
  std::unique_ptr<icu::NumberFormat> parser;
};

NumberFormatter::NumberFormatter(NumberFormatOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  // The minimum is clamped first because it is the lower bound of the next clamp, which needs its
  // bounds in order. A minimum of 2 with a maximum of 0 gives 2 and 2, so 1.5 shows as "1.50".
  options_.minimumFractionDigits = std::clamp(options_.minimumFractionDigits, 0, 100);
  options_.maximumFractionDigits = std::clamp(options_.maximumFractionDigits, options_.minimumFractionDigits, 100);
  const icu::Locale locale(options_.locale.c_str());
  impl_->formatter = icu::number::NumberFormatter::withLocale(locale)
                         .grouping(options_.grouping == Grouping::On ? UNUM_GROUPING_ON_ALIGNED : UNUM_GROUPING_OFF)
                         .precision(icu::number::Precision::minMaxFraction(options_.minimumFractionDigits,
                                                                           options_.maximumFractionDigits))
                         .roundingMode(icuRounding(options_.roundingMode));
  UErrorCode status = U_ZERO_ERROR;
  impl_->parser.reset(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
  if (U_FAILURE(status) || !impl_->parser) {
    impl_->parser.reset();
    logError("NumberFormatter", std::string("no number parser for locale ") + options_.locale + ": " +
                                    u_errorName(status));
    return;
  }
  impl_->parser->setGroupingUsed(options_.grouping == Grouping::On);
  impl_->parser->setLenient(false);
}

NumberFormatter::~NumberFormatter() = default;

std::string NumberFormatter::format(std::int64_t value) const {
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  std::lock_guard lock(impl_->formatMutex);
  // ICU calls do nothing once status holds a failure, so one check after the chain covers both
  // steps.
  impl_->formatter.formatInt(value, status).toString(status).toUTF8String(out);
  return U_SUCCESS(status) ? out : std::to_string(value);
}

std::string NumberFormatter::format(double value) const {
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  std::lock_guard lock(impl_->formatMutex);
  // With the default options 2.5 gives "2" and 3.5 gives "4": half-way cases go to the even digit.
  impl_->formatter.formatDouble(value, status).toString(status).toUTF8String(out);
  return U_SUCCESS(status) ? out : std::to_string(value);
}

namespace {
// Reads the whole text as a number; false for anything else.
bool parseWhole(icu::NumberFormat* parser, std::mutex& mutex, std::string_view text, icu::Formattable& result) {
  text = trimmed(text);
  // The size limit applies after trimming and keeps the cast to int32_t below in range.
  if (text.empty() || text.size() > 1000 || !parser) return false;
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Counts UTF-16 units, as source.length() does, so the two compare directly for non-ASCII text
  // too. The error index stays -1 unless parsing fails.
  icu::ParsePosition position(0);
  {
    std::lock_guard lock(mutex);
    parser->parse(source, result, position);
  }
  // The whole text must be the number: a partial read ("12abc") is not a number.
  return position.getErrorIndex() < 0 && position.getIndex() == source.length();
}
}  // namespace

std::optional<double> NumberFormatter::parse(std::string_view text) const {
  icu::Formattable result;
  if (!parseWhole(impl_->parser.get(), impl_->parseMutex, text, result)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const double value = result.getDouble(status);
  if (U_FAILURE(status) || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> NumberFormatter::parseInteger(std::string_view text) const {
  icu::Formattable result;
  if (!parseWhole(impl_->parser.get(), impl_->parseMutex, text, result)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // Integers that ICU kept whole are read without passing through double, which cannot hold all of
  // them above 2^53: 9007199254740993 would become 9007199254740992.
  if (result.getType() == icu::Formattable::kLong || result.getType() == icu::Formattable::kInt64) {
    const std::int64_t value = result.getInt64(status);
    return U_SUCCESS(status) ? std::optional(value) : std::nullopt;
  }
  const double value = result.getDouble(status);
  // 2^63 as a double; every whole double in [-2^63, 2^63) converts exactly.
  constexpr double kLimit = 9223372036854775808.0;
  // The range check must precede the cast, which is undefined for values outside int64_t. The
  // upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. A fraction such
  // as 2.5 fails the trunc test.
  if (U_FAILURE(status) || !std::isfinite(value) || std::trunc(value) != value || value < -kLimit ||
      value >= kLimit) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace foundation
