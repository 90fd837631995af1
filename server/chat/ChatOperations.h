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
// text is answered after the commit, 200 only once the messaging server has taken it, 503
// when it has not (nothing was sent). A removal or dissolution is answered 200 once
// committed: at once when the messaging server confirms it within the wait, else with
// "room_pending": true (its room follows when the server catches up). The waits are bounded
// per user and in all (XmppBridge): past them a text is refused at once. Each room's
// confirmed state is marked in the database (chat_rooms_in_line) once the messaging server
// answered for it; each time the bridge's link opens only the rooms whose mark differs from
// the database, or that the server does not keep, are brought into line (bringRoomsIntoLine),
// at the room lane's pace. Each user sends at most kTextsPerMinute texts a minute, puts at
// most kRoomMembersPerHour members into rooms an hour (groups made and members added), and
// tells at most kMembersToldPerHour members of their groups' renames, additions and removals
// an hour.
// Room work goes in turns by group owner (XmppBridge), so one owner's many big groups and
// changes do not hold up another's new group.
//
// A banned account is shut out of the messaging server: its record there is locked, so its
// password no longer signs in, and its open sessions are ended; after the ban's commit, and
// again for every banned account each time the link opens (bringAccountsIntoLine).
#include <cstdint>
#include <vector>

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
  // Members one user puts into rooms in an hour (each member of a group made, each added).
  static constexpr std::int64_t kRoomMembersPerHour = 1000;
  // Members one user's renames, additions and removals tell an hour (each tells every member
  // of the group again): a rename of a group of 200 takes 200.
  static constexpr std::int64_t kMembersToldPerHour = 2000;

  // Takes `members` from the caller's hourly telling (only checks, with `take` false): false,
  // with `refusal` (429), past it.
  static bool takeTelling(OperationContext& c, std::int64_t members, ApiReply* refusal, bool take = true);

  // Takes `members` from the caller's hourly room work: false, with `refusal` (429), past it.
  static bool takeRoomWork(OperationContext& c, std::int64_t members, ApiReply* refusal);
  // Queues the group's room with its members as the database has them now, then tells
  // `tell` to read the group again; its mark is written once the messaging server answers.
  static void queueRoom(OperationContext& c, std::int64_t conversation, const std::vector<std::int64_t>& tell);

  static void addTo(ApiRouter& router);
  // The rooms that differ from what the messaging server confirmed made with exactly their
  // members, and the rooms of groups no longer in the database destroyed (queued on the
  // bridge's room lane, after the users' own room work). Any thread without the database's
  // lock: it takes the writer's lock while it reads and queues.
  static void bringRoomsIntoLine(Database& db, chat::ChatService& chat, ServerLog& log);
  // Every banned account shut out (record locked, sessions ended: queued on the bridge),
  // and every account shut out but no longer banned let in again. Any thread without the
  // database's lock.
  static void bringAccountsIntoLine(Database& db, chat::ChatService& chat, ServerLog& log);
  // `reply`, answered once the banned user is shut out of the messaging server after the
  // commit; when the server does not confirm the end of their sessions in time (they end when
  // it catches up, the password is refused already), `reply` with "chat_pending": true in its
  // data. `reply` as it is without chat.
  static ApiReply shutOutAfterCommit(OperationContext& c, std::int64_t userId, ApiReply reply);
};

}  // namespace kwlserver
