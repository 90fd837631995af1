/*
 * Checks outside JSON text for size and nesting before the library builds a value from it.
 * parseFile reads a file and hands the text to parse, which tests the byte count, then the depth
 * from nestingDepth, and only then parses. The first check to fail decides the Failure, which
 * describe turns into words.
 */
#include "server/core/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace kwlserver {

// For [{"a":"]"}] the depth goes 1, 2, then back to 0, and the result is 2, because the bracket
// inside the string is skipped. Brackets are not matched by kind; malformed text is left for the
// parser to refuse.
int BoundedJson::nestingDepth(std::string_view text, int stopAfter) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skipping the escaped character keeps \" from ending the string early.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > stopAfter) return deepest;
        }
        break;
      case ']':
      case '}':
        // Stray closers stop at zero, so they cannot offset openers that follow.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

std::optional<nlohmann::json> BoundedJson::parse(std::string_view text, const JsonBounds& bounds, Failure* failure) {
  auto fail = [failure](Failure why) -> std::optional<nlohmann::json> {
    if (failure) *failure = why;
    return std::nullopt;
  };
  if (text.size() > bounds.maxBytes) return fail(Failure::tooLarge);
  if (nestingDepth(text, bounds.maxDepth) > bounds.maxDepth) return fail(Failure::tooDeep);
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail(Failure::notJson);
  return value;
}

std::optional<nlohmann::json> BoundedJson::parseFile(const std::string& path, const JsonBounds& bounds,
                                                     std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::string text;
  char chunk[64 * 1024];
  // Reading goes on while the text is at most maxBytes long, so an oversized file ends up above
  // the limit and parse reports tooLarge instead of parsing a cut-off text.
  while (text.size() <= bounds.maxBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  Failure why = Failure::unknown;
  auto value = parse(text, bounds, &why);
  if (!value && error) *error = path + ": " + describe(why, bounds);
  return value;
}

std::string BoundedJson::describe(Failure failure, const JsonBounds& bounds) {
  switch (failure) {
    case Failure::notJson: return "not valid JSON";
    case Failure::tooLarge: return "JSON text larger than " + std::to_string(bounds.maxBytes) + " bytes";
    case Failure::tooDeep: return "JSON nested deeper than " + std::to_string(bounds.maxDepth) + " levels";
    case Failure::unknown: break;
  }
  return "unreadable JSON";
}

}  // namespace kwlserver
