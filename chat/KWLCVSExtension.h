#pragma once
// Readers and the update rule of a conversation's extension (groups): "type",
// "conversation_id", "conversation_title", "owner_user_id", "avatar_urls", "noDisturb",
// "n_members". Pure functions over the extension; the caller saves what they return and
// switches the group's pushes as told. Any thread.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace KWLCVSExtension {

// Where an update's dictionary comes from: a message's "extra" or a server conversation.
enum class Source { Unknown = 0, MessageExtra, ServerConversation };

// The new extension from a dictionary into `extension`, and in `ignorePushes` whether to
// switch the group's pushes (true = ignored; nullopt = leave them). False, with nothing
// written, when nothing is to be saved: no dictionary, or one without "avatar_urls",
// "type", the owner's id and the conversation id.
bool updated(const foundation::Value& current, const foundation::Value& dictionary, Source source,
             foundation::Value* extension, std::optional<bool>* ignorePushes);

// 1 ordinary group, 2 follower group, 3 anything else (also no extension).
int kwlType(const foundation::Value& extension);
// The list title of a group: "Name (12)" with a member count that is present and not 0.
std::string kwllistCellTitle(const foundation::Value& extension, bool isGroupConversation);
// The "noDisturb" value, or the default to store when it is missing (0 for a group, 1 for a
// follower group); nullopt without extension.
struct BlackConversation {
  std::int64_t value = 0;
  bool mustSave = false;  // the default was filled in and is to be saved
};
std::optional<BlackConversation> blackConversation(const foundation::Value& extension);

}  // namespace KWLCVSExtension
