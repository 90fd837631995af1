#pragma once
// JSON text from outside (request bodies, receipts, files a person may edit) parsed within
// bounds checked before any value is built: copying, comparing and writing a value recurse
// once per level of nesting, so a deeply nested body could exhaust a worker's stack, and a
// large one its memory. Any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kwlserver {

struct JsonBounds {
  std::size_t maxBytes = 32u << 20;  // the whole text
  int maxDepth = 64;                 // nested lists and dictionaries; a scalar alone is depth 0
};

class BoundedJson {
 public:
  enum class Failure : int {
    unknown = 0,
    notJson = 1,   // the text does not parse
    tooLarge = 2,  // more bytes than maxBytes
    tooDeep = 3,   // lists and dictionaries nested deeper than maxDepth
  };

  // The value, or nullopt with `failure` (when given) saying why.
  static std::optional<nlohmann::json> parse(std::string_view text, const JsonBounds& bounds = {},
                                             Failure* failure = nullptr);
  // The nesting depth of JSON text's lists and dictionaries, found by a scan that builds
  // nothing and stops once it passes `stopAfter` (strings and their escapes are skipped).
  static int nestingDepth(std::string_view text, int stopAfter);
  // The JSON value of a file, read no further than one byte past bounds.maxBytes; none with
  // `error` ("<path>: cannot be read", "<path>: JSON nested deeper than 64 levels"…).
  static std::optional<nlohmann::json> parseFile(const std::string& path, const JsonBounds& bounds,
                                                 std::string* error);
  // A short English sentence for a failure, for replies and logs.
  static std::string describe(Failure failure, const JsonBounds& bounds = {});
};

}  // namespace kwlserver
