/*
 * Tests, cleans and builds texts, returning new strings or a yes or no. Telephone clean-up,
 * percent-encoding and placeholder filling go byte by byte, which works because the ASCII
 * characters they look for never occur inside a multi-byte UTF-8 sequence. Trimming decodes whole
 * code points, since some blanks take several bytes.
 */
#include "app/core/NSString+KWLAddition.h"

#include <arpa/inet.h>

#include <cstdio>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "platform/foundation/TextCompare.h"

bool kwl_containsString(std::string_view text, std::string_view other) {
  return foundation::containsCaseInsensitive(text, other);
}

std::string kwl_telephoneWithReformat(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '-' && c != ' ' && c != '(' && c != ')') out.push_back(c);
  }
  return out;
}

namespace {
// Space separators (Zs) and the tab: the platform's white-space set without line breaks.
bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }
}  // namespace

std::string kwl_trim(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    // A negative c marks malformed UTF-8. It ends the scan, so broken bytes are kept as text.
    if (c < 0 || !isBlank(c)) break;
    start = next;
  }
  int32_t end = length;
  // An all-blank text has already moved start to length, so this loop is skipped and the result is
  // empty.
  while (end > start) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(s, start, prev, c);
    if (c < 0 || !isBlank(c)) break;
    end = prev;
  }
  return std::string(text.substr(start, end - start));
}

std::string kwl_URLEncodedString(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The unsigned type keeps bytes above 0x7F positive, so c >> 4 stays within the 16 hex digits.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first: a space (0x20) becomes "%20".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

bool kwl_isIPv4IP(std::string_view text) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string s(text);
  in_addr addr{};
  return inet_pton(AF_INET, s.c_str(), &addr) == 1;
}

bool kwl_isIPv6IP(std::string_view text) {
  std::string s(text);
  in6_addr addr{};
  return inet_pton(AF_INET6, s.c_str(), &addr) == 1;
}

bool kwl_isValidIP(std::string_view text) { return kwl_isIPv4IP(text) || kwl_isIPv6IP(text); }

std::string kwl_stringWithSize(double megabytes) {
  if (!(megabytes >= 0.01)) return "0M";  // NaN counts as nothing too
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2fM", megabytes);
  return buffer;
}

// Only the format is scanned, so a percent sign inside an argument is not expanded. "%d/%d%%" with
// the single argument "3" gives "3/%".
std::string kwl_stringWithFormat(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A percent sign at the very end has nothing to introduce and is copied.
    if (c != '%' || i + 1 >= format.size()) {
      out.push_back(c);
      continue;
    }
    std::string_view rest = format.substr(i + 1);
    std::size_t consumed = 0;
    if (rest[0] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    if (rest[0] == 'd' || rest[0] == '@' || rest[0] == 's') {
      consumed = 1;
    } else if (rest.size() >= 2 && rest[0] == 'l' && rest[1] == 'd') {
      consumed = 2;
    } else if (rest.size() >= 3 && rest[0] == 'l' && rest[1] == 'l' && rest[2] == 'd') {
      consumed = 3;
    }
    if (consumed == 0) {
      out.push_back(c);
      continue;
    }
    if (next < args.size()) out += args[next];
    ++next;
    // The loop's own ++i steps over the percent sign, so only the letters are added here: 3 for
    // "%lld".
    i += consumed;
  }
  return out;
}
