/*
 * Turns numbers into grouped text by handing them to one of two shared formatters, one with
 * default options and one that keeps up to two decimals.
 */
#include "app/core/NSNumber+KWLAdditions.h"

#include "platform/foundation/NumberFormatter.h"

namespace {
const foundation::NumberFormatter& commaFormatter() {
  static const foundation::NumberFormatter formatter{foundation::NumberFormatOptions{}};
  return formatter;
}
const foundation::NumberFormatter& commaAndDecimalFormatter() {
  static const foundation::NumberFormatter formatter{[] {
    foundation::NumberFormatOptions options;
    options.maximumFractionDigits = 2;
    // Any remainder pushes the last digit up: 2.001 gives "2.01", where rounding to nearest would
    // give 2.
    options.roundingMode = foundation::RoundingMode::Up;
    return options;
  }()};
  return formatter;
}
}  // namespace

std::string kwl_formatStringWithComma(std::int64_t number) { return commaFormatter().format(number); }
std::string kwl_formatStringWithComma(double number) { return commaFormatter().format(number); }
std::string kwl_formatStringWithCommaAndDecimalDigits(double number) { return commaAndDecimalFormatter().format(number); }
