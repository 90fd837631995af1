/*
 * Turns a JSON text of labels into checked records and serves them by id or as JSON replies.
 * Parsing stops at the first bad entry and names its place, so a caller gets the whole list or
 * none of it. The built-in list takes the same path once, on first use, and lookups then point
 * into the vector they were given.
 */
#include "server/feeds/TagCatalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "server/core/EmbeddedResources.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// A missing key and a value of another type both read as the empty string, so callers test only
// for empty.
std::string textOf(const json& item, const char* key) {
  const auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool TagCatalogue::parse(std::string_view text, std::vector<TagRecord>* tags, std::string* error) {
  // With exceptions off, malformed text comes back as a discarded value, which the next check
  // turns into an ordinary error.
  const json list = json::parse(text, nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    *error = "the label list is not a JSON list";
    return false;
  }
  std::set<std::int64_t> ids;
  std::vector<TagRecord> parsed;
  for (const auto& item : list) {
    // Every bad entry ends the parse, so the count of records kept so far plus one is this entry's
    // place, counted from 1.
    const std::string where = "label " + std::to_string(parsed.size() + 1);
    if (!item.is_object() || !item.contains("id") || !item["id"].is_number_integer()) {
      *error = where + ": needs an integer \"id\"";
      return false;
    }
    TagRecord tag;
    tag.id = item["id"].get<std::int64_t>();
    if (!ids.insert(tag.id).second) {
      *error = where + ": id " + std::to_string(tag.id) + " is listed twice";
      return false;
    }
    tag.name = textOf(item, "name");
    if (tag.name.empty()) {
      *error = where + ": needs a \"name\"";
      return false;
    }
    const auto order = item.find("order_no");
    // A label without an integer order_no takes its place in the list: entries with 5, none and 1
    // get 5, 2 and 1, and so end up in reverse.
    tag.orderNo = order != item.end() && order->is_number_integer() ? order->get<std::int64_t>()
                                                                     : static_cast<std::int64_t>(parsed.size() + 1);
    tag.description = textOf(item, "description");
    const auto media = item.find("media");
    if (media != item.end() && media->is_object()) {
      const std::string url = textOf(*media, "url");
      if (!url.empty()) tag.mediaUrl = url;
    }
    const auto keywords = item.find("keywords");
    if (keywords != item.end() && keywords->is_array()) {
      for (const auto& k : *keywords) {
        // Empty and non-string entries are skipped, not refused: ["", 3, "cat"] leaves one
        // keyword, while [""] leaves none and fails below.
        if (k.is_string() && !k.get_ref<const std::string&>().empty()) tag.keywords.push_back(k.get<std::string>());
      }
    }
    if (tag.keywords.empty()) {
      *error = where + ": needs at least one keyword";
      return false;
    }
    parsed.push_back(std::move(tag));
  }
  // Stable, so labels with equal order numbers keep the order of the text.
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const TagRecord& a, const TagRecord& b) { return a.orderNo < b.orderNo; });
  *tags = std::move(parsed);
  return true;
}

const std::vector<TagRecord>& TagCatalogue::builtIn() {
  static const std::vector<TagRecord> tags = [] {
    std::vector<TagRecord> list;
    std::string error;
    if (!parse(EmbeddedResources::tagsJson(), &list, &error)) list.clear();
    return list;
  }();
  return tags;
}

// The pointer goes into `tags` and lasts only while that vector lives unchanged; null when no
// label has the id.
const TagRecord* TagCatalogue::find(const std::vector<TagRecord>& tags, std::int64_t id) {
  for (const auto& tag : tags) {
    if (tag.id == id) return &tag;
  }
  return nullptr;
}

json TagCatalogue::reply(const TagRecord& tag) {
  return {{"id", tag.id},
          {"order_no", tag.orderNo},
          {"name", tag.name},
          {"description", tag.description},
          {"media", tag.mediaUrl ? json{{"url", *tag.mediaUrl}} : json(nullptr)}};
}

}  // namespace kwlserver
