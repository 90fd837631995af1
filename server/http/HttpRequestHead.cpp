/*
 * Finds where a request's head ends in a growing buffer, splits that text into owned strings, and
 * answers questions about the body from the stored fields. httpHeadEnd runs first, and its result
 * counts the closing empty line, which the caller strips before parseHttpRequestHead. The parser
 * gives a whole head or nothing. framing and bodyUncoded look at repeated fields too, whereas
 * header stops at the first match.
 */
#include "server/http/HttpRequestHead.h"

#include <algorithm>
#include <cctype>

namespace kwlserver {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 127 may be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%2F" becomes "/"; a bad escape stays as written. "+" stays (it is not a space in a path).
std::string percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: a "%2" at the very end is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int high = hexValue(s[i + 1]), low = hexValue(s[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits, and the loop's own step skips the "%". Output is not decoded
        // again, so "%252F" gives "%2F".
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // The bounds shut out control characters, space, DEL and bytes above 126, so "Host : x" fails
    // on the space before its colon.
    return u > 32 && u < 127 && c != ':' && c != '(' && c != ')' && c != ',' && c != ';' && c != '"' && c != '/' &&
           c != '[' && c != ']' && c != '?' && c != '=' && c != '{' && c != '}' && c != '\\' && c != '<' && c != '>' &&
           c != '@';
  });
}

}  // namespace

// A field that is present with an empty value gives the same result as an absent one.
std::string HttpRequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return {};
}

HttpRequestHead::Framing HttpRequestHead::framing(std::uint64_t* length) const {
  constexpr std::uint64_t kLargest = std::uint64_t{1} << 62;
  bool transferEncoding = false;
  std::optional<std::uint64_t> given;
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, "Transfer-Encoding")) transferEncoding = true;
    if (!equalsIgnoringCase(key, "Content-Length")) continue;
    std::uint64_t n = 0;
    if (value.empty()) return Framing::Invalid;
    for (const char c : value) {
      // The size test comes before the multiplication, so n * 10 + 9 cannot overflow 64 bits.
      if (c < '0' || c > '9' || n > kLargest / 10) return Framing::Invalid;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Repeats are compared as numbers: "5" and "05" agree, "5" and "6" do not.
    if (given && *given != n) return Framing::Invalid;
    given = n;
  }
  // Decided after the loop, so a malformed Content-Length is Invalid even beside a
  // Transfer-Encoding. When both are well formed this one wins and `*length` is not written.
  if (transferEncoding) return Framing::Chunked;
  if (!given) return Framing::None;
  if (length) *length = *given;
  return Framing::Length;
}

bool HttpRequestHead::bodyUncoded() const {
  for (const auto& [key, value] : headers) {
    if (!equalsIgnoringCase(key, "Content-Encoding")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const std::string_view coding = trim(rest.substr(0, comma));
      if (!coding.empty() && !equalsIgnoringCase(coding, "identity")) return false;
      // The last item needs its own case: npos + 1 wraps to 0, which would yield the same text
      // again and never finish.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return true;
}

std::optional<HttpRequestHead> parseHttpRequestHead(std::string_view text) {
  while (text.substr(0, 2) == "\r\n") text.remove_prefix(2);
  const auto lineEnd = [&](std::string_view s) {
    const auto at = s.find("\r\n");
    return at == std::string_view::npos ? s.size() : at;
  };
  std::size_t end = lineEnd(text);
  const std::string_view requestLine = text.substr(0, end);
  // The last line may have no "\r\n"; then end + 2 lies past the text, and remove_prefix must not
  // go beyond its size.
  text.remove_prefix(std::min(text.size(), end + 2));

  HttpRequestHead head;
  const auto firstSpace = requestLine.find(' ');
  const auto lastSpace = requestLine.rfind(' ');
  // Equal positions mean a single space, so only two parts.
  if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return std::nullopt;
  const std::string_view method = requestLine.substr(0, firstSpace);
  const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = requestLine.substr(lastSpace + 1);
  // The target spans the first to the last space, so an extra space lands in it: "GET /a b
  // HTTP/1.1" is refused here.
  if (!isToken(method) || target.empty() || target.find(' ') != std::string_view::npos) return std::nullopt;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  head.method = method;
  head.target = target;
  head.version = version;
  // Cut at "?" before decoding, so an escaped one stays in the path: "/a%3Fb?x=1" gives "/a?b".
  head.path = percentDecoded(target.substr(0, target.find('?')));

  while (!text.empty()) {
    end = lineEnd(text);
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(text.size(), end + 2));
    const auto colon = line.find(':');
    // An empty line has no colon and a folded line starts with a blank, so either one rejects the
    // whole head.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return std::nullopt;
    head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  return head;
}

std::size_t httpHeadEnd(std::string_view buffer, std::size_t from) {
  // Empty lines before the request line do not end a head.
  std::size_t start = 0;
  while (buffer.substr(start, 2) == "\r\n") start += 2;
  // A terminator that begins before `from` is missed, so a caller resuming after a partial read
  // must step back three bytes.
  const std::size_t at = buffer.find("\r\n\r\n", std::max(from, start));
  return at == std::string_view::npos ? 0 : at + 4;
}

}  // namespace kwlserver
