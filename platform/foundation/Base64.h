#pragma once
// Base64 without line breaks. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

std::string base64Encode(std::string_view bytes);
// nullopt for text that is not Base64 (whitespace is skipped, padding optional).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace foundation
