#pragma once
// Bytes as Base64 text. Any thread.
#include <string>
#include <string_view>

// RFC 4648 Base64 with "+" and "/", "=" padding, no line breaks.
std::string kwl_base64(std::string_view bytes);
