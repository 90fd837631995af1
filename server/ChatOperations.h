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
#include <cstdint>

namespace chat {
class ChatService;
}

namespace kwlserver {

class ApiRouter;
class Database;
class ServerLog;

class ChatOperations {
 public:
  static constexpr std::int64_t kTextsPerMinute = 120;
  static constexpr std::int64_t kGroupsPerHour = 60;

  static void addTo(ApiRouter& router);
  // Every group's room made with exactly its members, and the rooms of groups no longer in
  // the database destroyed (queued on the bridge). Reads a snapshot; any thread.
  static void bringRoomsIntoLine(Database& db, chat::ChatService& chat, ServerLog& log);
};

}  // namespace kwlserver
