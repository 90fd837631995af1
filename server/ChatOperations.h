#pragma once
// Chat beyond creating a conversation: the caller's groups, a one-to-one text relayed
// through the messaging server with the sender's and receiver's cards filled in here, a
// group's details and members, and the owner's changes (rename, add, remove, dissolve),
// each kept in step with the group's room. Only members read a group or its members;
// only the owner renames, adds, removes or dissolves; the owner cannot leave (they
// dissolve). The server's own messages go out as the system address: "fetch_group"
// tells members to read the group again.
//
// Nothing here waits on the messaging server while holding the database's lock: a relayed
// text, a removal and a dissolution are answered after the commit, 200 only once the
// messaging server has taken them. The rooms are brought into line with the database each
// time the bridge's link opens (bringRoomsIntoLine), so a change lost in a restart of
// either program is made then. Each user sends at most kTextsPerMinute texts a minute.
//
// A banned account is shut out of the messaging server: its record there is locked, so its
// password no longer signs in, and its open sessions are ended; after the ban's commit, and
// again for every banned account each time the link opens (bringAccountsIntoLine).
#include <cstdint>

namespace chat {
class ChatService;
}

namespace kwlserver {

class ApiRouter;
class Database;
class ServerLog;
struct ApiReply;
struct OperationContext;

class ChatOperations {
 public:
  static constexpr std::int64_t kTextsPerMinute = 120;
  // Groups one user makes in an hour, those dissolved since included (ConversationOperations.h).
  static constexpr std::int64_t kGroupsPerHour = 60;

  static void addTo(ApiRouter& router);
  // Every group's room made with exactly its members, and the rooms of groups no longer in
  // the database destroyed (queued on the bridge). Reads a snapshot; any thread.
  static void bringRoomsIntoLine(Database& db, chat::ChatService& chat, ServerLog& log);
  // Every banned account shut out (record locked, sessions ended: queued on the bridge),
  // and every account shut out but no longer banned let in again. Any thread without the
  // database's lock.
  static void bringAccountsIntoLine(Database& db, chat::ChatService& chat, ServerLog& log);
  // `reply`, answered once the banned user is shut out of the messaging server after the
  // commit: 503 chat_unavailable when the server does not confirm the end of their sessions
  // in time (they end when the link opens again). `reply` as it is without chat.
  static ApiReply shutOutAfterCommit(OperationContext& c, std::int64_t userId, ApiReply reply);
};

}  // namespace kwlserver
