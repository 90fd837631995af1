#pragma once
// The "after" item of a next page's path. It carries the position of the page's last entry
// (server/core/ListPage.h) sealed with AES-256-GCM under a key of the server's own, and bound to
// the list it came from: the operation, the signed-in user and the parameters that choose
// the list's subject. The client passes it back as it came; it can neither read the sort
// values inside (the time at which someone followed someone or joined a room) nor make or
// change one, and a position of another list is refused like a malformed one.
// Any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/core/ListPage.h"

namespace kwlserver {

class ListCursor {
 public:
  // The longest cursor text opened; a longer one is refused before it is decoded.
  static constexpr std::size_t kMaxText = 256;

  // The name of the list a request reads: its operation, its user (none for a signed-out
  // caller) and the parameters that choose its entries or their order ("user_id",
  // "broadcast_id", "photo_id", "conversation_id", "group_id", "tag_id", "q", "duration",
  // "order_dir") as they were sent.
  static std::string listOf(const std::string& operation, std::optional<std::int64_t> user,
                            const nlohmann::json& params);
  // URL-safe text (letters, digits, '-' and '_') sealing `position` for `list`; `key` is 32 bytes.
  static std::string seal(const std::string& key, const std::string& list, const ListPosition& position);
  // The position sealed in `text` for `list`, or none when the text is not one this server
  // sealed for that list.
  static std::optional<ListPosition> open(const std::string& key, const std::string& list, std::string_view text);
};

}  // namespace kwlserver
