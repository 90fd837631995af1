#pragma once
// Fields of an application/x-www-form-urlencoded body (what nginx's RTMP module posts to
// its callbacks), as pure functions. Any thread.
#include <map>
#include <string>
#include <string_view>

namespace live {

// "a=1&b=x%20y+z" → {a: "1", b: "x y z"}. A field without "=" has an empty value; a
// repeated field keeps its first value; a bad escape ("%zz", "%4") is kept as written.
std::map<std::string, std::string> parseFormFields(std::string_view body);

// Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - . _ ~).
std::string percentEncode(std::string_view text);

}  // namespace live
