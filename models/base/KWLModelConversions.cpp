// Value conversions of the model key tables (KWLModelTable.h).
#include "platform/foundation/Json.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "models/base/KWLModelTable.h"
#include "models/base/KWLServerDateFormatter.h"

namespace kwl_model {
namespace {

// The number a whole text spells ("12", "-3.5", " 7" is not one); nullopt otherwise.
std::optional<double> spelledNumber(const std::string& text) {
  // strtod skips leading whitespace without reporting it, so such a text is refused here; trailing
  // whitespace is caught below by the end test.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  // The whole text must be consumed: "12abc" stops at 'a' and gives nothing. ERANGE turns away
  // magnitudes a double cannot hold, such as "1e999".
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
  // strtod also reads hexadecimal and "inf"/"nan"; the server's numbers are decimal.
  for (char c : text) {
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) {
      return std::nullopt;
    }
  }
  return d;
}

std::optional<std::int64_t> truncated(double d) {
  // Converting a double outside the int64 range is undefined behaviour, so the bounds sit slightly
  // inside it (the type reaches about 9.22e18). The negated form also turns NaN away, since every
  // comparison with NaN is false.
  if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
  // The cast drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3.
  return static_cast<std::int64_t>(d);
}

}  // namespace

std::optional<std::string> toText(const foundation::Value& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::string:
      return v.get_ref<const std::string&>();
    case nlohmann::json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    // Kept apart from the signed case so that values above INT64_MAX keep their digits instead of
    // turning negative.
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) return std::nullopt;
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.17g", d);
      // The shortest text that reads back as the same number.
      for (int precision = 1; precision <= 17; ++precision) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
        // The first precision that survives the round trip wins: 0.25 prints as "0.2" at precision
        // 1, which reads back differently, then as "0.25" at 2, which is returned.
        if (std::strtod(shorter, nullptr) == d) return std::string(shorter);
      }
      return std::string(buffer);
    }
    case nlohmann::json::value_t::boolean:
      return std::string(v.get<bool>() ? "1" : "0");
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> toInteger(const foundation::Value& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::number_integer:
      return v.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      // The test must precede the cast: 9223372036854775808 would otherwise wrap to a negative
      // number.
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    case nlohmann::json::value_t::number_float:
      return truncated(v.get<double>());
    case nlohmann::json::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::string: {
      const auto& text = v.get_ref<const std::string&>();
      // Whole numbers beyond a double's precision (identifiers) are read exactly.
      errno = 0;
      char* end = nullptr;
      // Read as an integer first, because a double holds every whole number only up to 2^53:
      // "9007199254740993" stays exact here but would end in 2 by way of a double.
      const long long n = std::strtoll(text.c_str(), &end, 10);
      if (!text.empty() && !std::isspace(static_cast<unsigned char>(text.front())) &&
          end == text.c_str() + text.size() && errno == 0) {
        return static_cast<std::int64_t>(n);
      }
      // Reached by texts such as "12.7", where strtoll stops at the point; the result is 12. A
      // text beyond the int64 range also lands here, and truncated refuses it.
      if (auto d = spelledNumber(text)) return truncated(*d);
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::optional<double> toReal(const foundation::Value& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // Whole numbers beyond 2^53 are rounded to the nearest double.
      return v.get<double>();
    case nlohmann::json::value_t::boolean:
      return v.get<bool>() ? 1.0 : 0.0;
    case nlohmann::json::value_t::string:
      return spelledNumber(v.get_ref<const std::string&>());
    default:
      return std::nullopt;
  }
}

std::optional<bool> toFlag(const foundation::Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    const auto& text = v.get_ref<const std::string&>();
    if (text == "true") return true;
    if (text == "false") return false;
  }
  // Other texts count only when they spell a number: "0" is false, "2" is true, and "yes" or
  // "True" gives no value.
  if (auto d = toReal(v)) return *d != 0.0;
  return std::nullopt;
}

std::optional<foundation::WallTime> toDate(const foundation::Value& v) {
  if (!v.is_string()) return std::nullopt;
  return KWLServerDateFormatter::dateFromStringForServer(v.get_ref<const std::string&>());
}

bool isValidURL(std::string_view text) {
  if (text.empty()) return false;
  static constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Bytes of unescaped non-ASCII characters are not in the list either, so such characters must
    // arrive percent-encoded.
    if (kAllowed.find(c) == std::string_view::npos) return false;
    if (c == '%') {
      // Both hex digits must lie inside the text before they are read: "%4" fails here, while
      // "%41" goes on to the digit test.
      if (i + 2 >= text.size()) return false;
      if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        return false;
      }
    }
  }
  return true;
}

std::optional<std::string> toURL(const foundation::Value& v) {
  if (!v.is_string()) return std::nullopt;
  const auto& text = v.get_ref<const std::string&>();
  if (!isValidURL(text)) return std::nullopt;
  return text;
}

std::optional<std::vector<std::string>> toTexts(const foundation::Value& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    // Skipped elements leave no gap, so positions may shift: ["a", 1, "b"] gives two texts. An
    // empty list gives an empty vector, not an absent value.
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

std::string dateText(foundation::WallTime date) { return KWLServerDateFormatter::stringFromDateForServer(date); }

}  // namespace kwl_model
