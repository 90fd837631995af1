#pragma once
// Conversations between users: creating one (two users make a one-to-one conversation,
// found again when it exists; more users or a name make a group owned by the caller) and
// listing the groups the caller created, page by page. The tables are made on first use.
// A user makes at most ChatOperations::kGroupsPerHour groups in an hour's window (from the
// first), the groups dissolved since counted too (RateCounters "groups_made").
namespace kwlserver {

class ApiRouter;

class ConversationOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
