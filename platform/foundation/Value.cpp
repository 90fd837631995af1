/*
 * Looks values up in a JSON tree, turns text into such a tree and writes a tree back out as text.
 * The typed readers go through findPath, which calls find once per path part, and then check the
 * stored type before they convert. Parsing measures the text before it builds anything. The lookup
 * pointers refer into the caller's tree, so they hold while that tree lives and is not changed.
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/Base64.h"

namespace foundation {

const Value* find(const Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

const Value* findPath(const Value& v, std::string_view path) {
  const Value* cur = &v;
  while (cur) {
    auto dot = path.find('.');
    // With no dot left, substr takes the whole rest as the last key. "data.user" looks up "data"
    // and then "user" inside it; a missing part makes cur null and ends the walk. A key that
    // itself contains a dot cannot be reached this way.
    cur = find(*cur, path.substr(0, dot));
    if (dot == std::string_view::npos) return cur;
    path.remove_prefix(dot + 1);
  }
  return nullptr;
}

bool isNumber(const Value& v) { return v.is_number(); }
bool isInteger(const Value& v) { return v.is_number_integer(); }
bool isBool(const Value& v) { return v.is_boolean(); }
bool isText(const Value& v) { return v.is_string(); }
bool isList(const Value& v) { return v.is_array(); }
bool isDictionary(const Value& v) { return v.is_object(); }
bool isNull(const Value& v) { return v.is_null() || v.is_discarded(); }

std::optional<std::string> textAt(const Value& v, std::string_view path) {
  const Value* x = findPath(v, path);
  if (!x || !x->is_string()) return std::nullopt;
  return x->get<std::string>();
}

std::optional<std::int64_t> integerAt(const Value& v, std::string_view path) {
  const Value* x = findPath(v, path);
  if (!x) return std::nullopt;
  // Unsigned numbers are tested first because is_number_integer is true for them as well.
  if (x->is_number_unsigned()) return static_cast<std::int64_t>(x->get<std::uint64_t>());
  if (x->is_number_integer()) return x->get<std::int64_t>();
  if (x->is_number_float()) {
    double d = x->get<double>();
    // Casting a double outside the 64-bit range is undefined, so the bounds stay just inside it.
    // Written as a negated range test, this also rejects NaN, which fails both comparisons. 3.9
    // gives 3 and -3.9 gives -3.
    if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> numberAt(const Value& v, std::string_view path) {
  const Value* x = findPath(v, path);
  if (!x || !x->is_number()) return std::nullopt;
  return x->get<double>();
}

std::optional<bool> boolAt(const Value& v, std::string_view path) {
  const Value* x = findPath(v, path);
  if (!x || !x->is_boolean()) return std::nullopt;
  return x->get<bool>();
}

Value safeObject(const Value* v) { return v && !v->is_discarded() ? *v : Value(nullptr); }
Value safeObject(const std::optional<std::string>& v) { return v ? Value(*v) : Value(nullptr); }

int jsonNestingDepth(std::string_view text, int stopAfter) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        // For [[1],{}] depth goes 1, 2, 1, 2, 1, 0 and the result is 2. With stopAfter at 64, the
        // 65th open level returns 65 at once.
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > stopAfter) return deepest;
        }
        break;
      case ']':
      case '}':
        // Extra closing brackets are ignored, which keeps depth from going below zero.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

Result<Value> parseJsonBounded(std::string_view text, const JsonLimits& limits) {
  // The size comparison costs nothing, so it comes before the depth scan, which reads through the
  // text.
  if (text.size() > limits.maxBytes) {
    return Error{"foundation.json", 2,
                 "JSON text of " + std::to_string(text.size()) + " bytes is over the limit of " +
                     std::to_string(limits.maxBytes)};
  }
  if (jsonNestingDepth(text, limits.maxDepth) > limits.maxDepth) {
    return Error{"foundation.json", 3,
                 "JSON text nests deeper than " + std::to_string(limits.maxDepth) + " levels"};
  }
  // With exceptions off, a syntax error comes back as a discarded value.
  Value v = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return Error{"foundation.json", 1, "not JSON text"};
  return v;
}

std::optional<Value> parseJson(std::string_view text) {
  auto parsed = parseJsonBounded(text);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

namespace {
// Copies the tree, because nlohmann's dump would write binary data as an object of byte numbers.
// It recurses once per level.
Value withBinaryAsText(const Value& v) {
  if (v.is_binary()) {
    const auto& bytes = v.get_binary();
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (v.is_object()) {
    Value out = Value::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = withBinaryAsText(it.value());
    return out;
  }
  if (v.is_array()) {
    Value out = Value::array();
    for (const auto& x : v) out.push_back(withBinaryAsText(x));
    return out;
  }
  return v;
}
}  // namespace

std::string toJsonText(const Value& v) {
  // An indent of -1 gives compact output. The replace handler puts U+FFFD in place of invalid
  // UTF-8, where the default handler would throw.
  return withBinaryAsText(v).dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace foundation
