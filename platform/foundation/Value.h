#pragma once
// JSON and property-list values: nlohmann::json keeps absent (discarded), null, bool,
// integer, real, text, binary data, list and dictionary apart. Lookups here never throw.
// Include platform/foundation/Json.h where a Value is built or read in depth.
#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

using Value = nlohmann::json;

// The value under `key` of a dictionary, or nullptr when `v` is not a dictionary or lacks it.
const Value* find(const Value& v, std::string_view key);
// The value under a dotted key path ("data.user.id"), or nullptr.
const Value* findPath(const Value& v, std::string_view path);

// Type tests that tell a number from a boolean.
bool isNumber(const Value& v);   // integer or real, never a boolean
bool isInteger(const Value& v);  // integer, never a boolean
bool isBool(const Value& v);
bool isText(const Value& v);
bool isList(const Value& v);
bool isDictionary(const Value& v);
bool isNull(const Value& v);  // JSON null or discarded (absent)

// Typed reads of `key` (or a dotted path) that give nothing for a missing key or another type.
std::optional<std::string> textAt(const Value& v, std::string_view path);
std::optional<std::int64_t> integerAt(const Value& v, std::string_view path);  // integers, and reals truncated
std::optional<double> numberAt(const Value& v, std::string_view path);
std::optional<bool> boolAt(const Value& v, std::string_view path);

// An absent value enters a collection as JSON null.
Value safeObject(const Value* v);
Value safeObject(const std::optional<std::string>& v);

// Bounds on JSON text from outside, checked before any value is built. Copying, comparing and
// writing a value recurse once per level, so depth is what keeps a hostile value from
// exhausting the stack; size keeps it from exhausting memory.
struct JsonLimits {
  std::size_t maxBytes = 32u << 20;  // the whole text
  int maxDepth = 64;                 // nested lists and dictionaries; a scalar alone is depth 0
};

// The nesting depth of JSON text's lists and dictionaries, found by a scan that builds nothing
// and stops once it passes `stopAfter` (strings and their escapes are skipped; text that is
// not JSON gives some depth, never a failure).
int jsonNestingDepth(std::string_view text, int stopAfter);

// Parses JSON text within `limits`: the error says which bound was passed or that the text is
// not JSON ("foundation.json", code 1 not JSON, 2 too large, 3 too deep).
Result<Value> parseJsonBounded(std::string_view text, const JsonLimits& limits = {});
// The same with the default limits; nullopt when it is not JSON or passes a bound.
std::optional<Value> parseJson(std::string_view text);
// Compact JSON text; binary data is written as Base64 text.
std::string toJsonText(const Value& v);

}  // namespace foundation
