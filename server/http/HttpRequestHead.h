#pragma once
// The head of one HTTP/1.x request as the front reads it before choosing a route: the
// request line and the header fields, up to the empty line. A pure function over text; any
// thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwlserver {

struct HttpRequestHead {
  std::string method;                                        // "GET"
  std::string target;                                        // as sent: "/live/12.flv?x=1"
  std::string path;                                          // the target up to "?", percent-decoded: "/live/12.flv"
  std::string version;                                       // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed

  // The first field of that name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;

  // How the body after this head is delimited.
  enum class Framing : std::uint8_t {
    Unknown = 0,
    None,     // no body: neither Content-Length nor Transfer-Encoding
    Length,   // Content-Length bytes, given in `length`
    Chunked,  // a Transfer-Encoding: where the body ends shows only in reading it
    Invalid,  // a Content-Length that is not a decimal number, or several that differ
  };
  Framing framing(std::uint64_t* length) const;

  // Whether the body is sent as it is: every Content-Encoding field, if any, names only
  // "identity" (or nothing). A coded body (gzip, deflate, br, ...) would grow when decoded,
  // beyond any cap weighed on the bytes sent.
  bool bodyUncoded() const;
};

// Parses `text`, the head without its closing empty line ("GET / HTTP/1.1\r\nHost: x").
// Empty lines before the request line are skipped. nullopt for anything that is not a
// request line of three parts with an HTTP/1.x version followed by "name: value" lines.
std::optional<HttpRequestHead> parseHttpRequestHead(std::string_view text);

// Where the head of the first request in `buffer` ends (after its "\r\n\r\n"), searching
// from `from`; 0 while the head is incomplete.
std::size_t httpHeadEnd(std::string_view buffer, std::size_t from = 0);

}  // namespace kwlserver
