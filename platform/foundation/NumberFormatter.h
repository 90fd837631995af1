#pragma once
// Numbers as text for a locale, and text back to numbers (ICU). Made once, then
// immutable: any thread may format and parse with the same formatter.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// How the last shown digit is rounded. The first value is the platform default.
enum class RoundingMode { HalfEven = 0, HalfUp, HalfDown, Up, Down, Ceiling, Floor };

enum class Grouping { On = 0, Off };

struct NumberFormatOptions {
  std::string locale = "en_US";        // "en_US" groups with "," and uses "." for decimals
  Grouping grouping = Grouping::On;    // On: groups of three ("1,234,567"), also for four-digit numbers
  int minimumFractionDigits = 0;
  int maximumFractionDigits = 0;       // 0: no decimal separator is shown
  RoundingMode roundingMode = RoundingMode::HalfEven;
};

class NumberFormatter {
 public:
  explicit NumberFormatter(NumberFormatOptions options = {});
  ~NumberFormatter();
  NumberFormatter(const NumberFormatter&) = delete;
  NumberFormatter& operator=(const NumberFormatter&) = delete;

  const NumberFormatOptions& options() const { return options_; }

  std::string format(std::int64_t value) const;
  std::string format(double value) const;
  // Resolves the int/long/double ambiguity of integer literals and other integer types.
  std::string format(int value) const { return format(static_cast<std::int64_t>(value)); }
  std::string format(long long value) const { return format(static_cast<std::int64_t>(value)); }

  // The number the whole text spells in this locale (grouping separators allowed when
  // grouping is on; surrounding white space ignored); nullopt for empty or other text,
  // trailing junk, NaN and infinities.
  std::optional<double> parse(std::string_view text) const;
  // Like parse, but nullopt also when the number is not a whole number in 64-bit range.
  std::optional<std::int64_t> parseInteger(std::string_view text) const;

 private:
  struct Impl;
  NumberFormatOptions options_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace foundation
