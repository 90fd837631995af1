#pragma once
// Readers of request parameters. Clients send identifiers as JSON numbers, as digit texts
// or as null; every reader returns nullopt for an absent, null or unusable value, so an
// operation can answer with a clear error instead of failing on a type. Any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwlserver {

class Params {
 public:
  // A whole number, or a text of decimal digits.
  static std::optional<std::int64_t> integer(const nlohmann::json& params, const char* key);
  static std::optional<double> number(const nlohmann::json& params, const char* key);
  static std::optional<std::string> text(const nlohmann::json& params, const char* key);
  // A JSON boolean, or a number (non-zero is true).
  static std::optional<bool> flag(const nlohmann::json& params, const char* key);
  // The texts of a list; nullopt when the value is not a list of texts.
  static std::optional<std::vector<std::string>> texts(const nlohmann::json& params, const char* key);
  // The identifiers of a list; nullopt when an element is not an identifier.
  static std::optional<std::vector<std::int64_t>> integers(const nlohmann::json& params, const char* key);
  // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
  // past U+10FFFF), as every text of a JSON body is.
  static bool isUtf8(std::string_view text);
  // Length of a text in characters (UTF-8 code points).
  static std::size_t characters(const std::string& text);
  // The text without spaces, tabs and line breaks at both ends.
  static std::string trimmed(const std::string& text);
};

}  // namespace kwlserver
