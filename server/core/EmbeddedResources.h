#pragma once
// Files of resources/server/ built into the program, so that kwl-server runs from any
// folder: the default configuration, the key-value settings, the gifts and the live labels. Any thread.
#include <string_view>

namespace kwlserver {

class EmbeddedResources {
 public:
  static std::string_view defaultsJson();  // resources/server/defaults.json
  static std::string_view kvsJson();       // resources/server/kvs.json
  static std::string_view giftsJson();     // resources/server/gifts.json
  static std::string_view tagsJson();      // resources/server/tags.json
  static std::string_view campaignsJson();  // resources/server/campaigns.json
};

}  // namespace kwlserver
