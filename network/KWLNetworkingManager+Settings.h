#pragma once
// The server's operations on the user's own settings and a conversation's settings.
// Each returns a cold signal of one signed POST that yields one value and completes, or
// fails with the API client's error after its 401 rule.
//
// Threads: main queue only; values arrive there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/rx/Signal.h"

class KWLUser;

class KWLNetworkingManagerSettings {
 public:
  // "/api/v4/updateMySettings" with "preferred_language"; yields data.me (null when absent).
  static rx::Signal<std::shared_ptr<KWLUser>> updatePreferredLanguage(const std::string& languageCode);
  // "/api/v4/updateMySettings" with "enable_no_disturb_at_night".
  static rx::Signal<bool> updateNoDisturbAtNight(bool enabled);
  // "/api/v4/updateConversationSettings" with "conversation_id" and "no_disturb" (1 when the
  // group's pushes are muted); yields data.membership.settings_json.no_disturb as sent
  // (JSON null when absent).
  static rx::Signal<foundation::Value> updateConversationNoDisturb(std::int64_t conversationID, bool noDisturb);
};
