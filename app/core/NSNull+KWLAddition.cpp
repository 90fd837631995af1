/*
 * Reads JSON values without failing on an unexpected type: the functions test the stored type,
 * convert what they can and answer 0, false or "" for the rest. They keep no state. Integers too
 * large for the result stop at the ends of its range and do not wrap.
 */
#include "app/core/NSNull+KWLAddition.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/foundation/Json.h"

#include "platform/foundation/Utf16.h"

using foundation::Value;

// Counts UTF-16 units, not bytes: "中" is 1, an emoji beyond the basic plane is 2.
std::size_t kwl_length(const Value& v) { return v.is_string() ? foundation::utf16Length(v.get_ref<const std::string&>()) : 0; }

std::size_t kwl_count(const Value& v) { return v.is_array() || v.is_object() ? v.size() : 0; }

std::string kwl_stringValue(const Value& v) {
  if (v.is_string()) return v.get<std::string>();
  // Booleans are not numbers to the library and give "". A real keeps its JSON form, so 1.0 reads
  // "1.0".
  if (v.is_number_integer() || v.is_number_unsigned() || v.is_number_float()) return v.dump();
  return {};
}

namespace {
std::int64_t clampToInt64(double d) {
  if (std::isnan(d)) return 0;
  // This constant is 2^63, one more than the largest result, so equality has to be caught as well;
  // casting it would be undefined.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}
}  // namespace

std::int64_t kwl_integerValue(const Value& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // Has to come before the integer test, which the library also answers with true for unsigned
  // values.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                                   : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) return clampToInt64(v.get<double>());
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    errno = 0;
    // "12abc" gives 12 and "abc" gives 0; a number too long for the type gives its nearest limit.
    long long n = std::strtoll(s.c_str(), nullptr, 10);  // leading integer, as the platform reads it
    return n;
  }
  return 0;
}

double kwl_doubleValue(const Value& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return std::strtod(v.get_ref<const std::string&>().c_str(), nullptr);
  return 0;
}

bool kwl_boolValue(const Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    // Leading white space is skipped, then one sign, then zeros: "-007" is true. "0.5" is false,
    // because the scan stops at the point.
    std::size_t i = s.find_first_not_of(" \t\n");
    if (i == std::string::npos) return false;
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    if (c == '+' || c == '-') ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
  }
  return false;
}
