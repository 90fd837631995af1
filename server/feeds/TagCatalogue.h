#pragma once
// The live labels of the server: a JSON list (resources/server/tags.json, built into the
// program) of labels, each with an id, a place, a name, a description, an optional picture
// and the keywords that put a broadcaster under it (a keyword in the title of their live
// broadcast or in their bio). Parsed once; read-only afterwards, so any thread.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kwlserver {

struct TagRecord {
  std::int64_t id = 0;
  std::int64_t orderNo = 0;
  std::string name;
  std::string description;
  std::optional<std::string> mediaUrl;
  std::vector<std::string> keywords;  // never empty
};

class TagCatalogue {
 public:
  // The labels of `text`, sorted by order_no; false with `error` set when the text is not a
  // list of labels each with an integer id (listed once), a name and at least one keyword.
  static bool parse(std::string_view text, std::vector<TagRecord>* tags, std::string* error);
  // The built-in labels (an empty list, logged by the caller, if they cannot be read).
  static const std::vector<TagRecord>& builtIn();

  static const TagRecord* find(const std::vector<TagRecord>& tags, std::int64_t id);
  // The label as the client's model reads it: id, order_no, name, description, media.url.
  static nlohmann::json reply(const TagRecord& tag);
};

}  // namespace kwlserver
