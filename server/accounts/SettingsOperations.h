#pragma once
// The user's own settings:
// - "updateMySettings": "preferred_language" (one of the program's language codes; any
//   other text is refused with 400) and "enable_no_disturb_at_night" (a boolean); replies
//   data.me.
// A member's settings of a conversation ("updateConversationSettings") are the chat's
// (ChatOperations.h).
// Threads: as ApiRouter.h says of every operation.
namespace kwlserver {

class ApiRouter;

struct SettingsOperations {
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
