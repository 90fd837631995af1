/*
 * Answers the chat requests: one-to-one texts relayed through the messaging server, groups kept as
 * database rows, and gifts of gold bars given inside a chat. The rows decide who belongs to a
 * group and the messaging server's room follows them, so a handler changes the rows first, then
 * queues the room's work on the bridge, and some replies wait for that work once the database's
 * lock is released. When the work on a room is done, a callback stores the room's mark, a digest
 * of its member list, in chat_rooms_in_line. bringRoomsIntoLine later compares the marks with the
 * rows and queues work for the groups that differ. bringAccountsIntoLine does the same for bans,
 * comparing account_bans with the accounts shut out of the messaging server.
 */
#include "server/chat/ChatOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/RateCounters.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/xmpp/ChatService.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "chat";
// The refusal texts below spell out 200, 2000, 40 and 64 as plain words, so a limit changed here
// needs its message changed too.
constexpr std::size_t kMaxMembers = 200;
constexpr std::size_t kMaxBodyCharacters = 2000;
constexpr std::size_t kMaxNameCharacters = 40;
constexpr std::int64_t kAvatarsShown = 4;
// The longest a reply waits for the messaging server. The waits happen in afterUnlock steps, so
// they do not hold the database's lock.
constexpr std::chrono::milliseconds kRelayTimeout{5000};
constexpr std::size_t kMaxMessageIdCharacters = 64;
constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 3'600'000;
// Stored in place of a digest for a room that has been removed. roomMark's results begin with "m",
// so the two cannot be confused.
constexpr const char* kDestroyed = "destroyed";

// Each handler calls this first, so the tables appear with the first chat request. IF NOT EXISTS
// leaves a table that is already there as it is: a column added here does not reach an existing
// database. AUTOINCREMENT keeps the id of a dissolved group from being given out again, so an old
// room name or "destroyed" mark cannot fall to a newer group. The rowid of conversation_members
// gives the order of joining that the queries below sort by.
void ensureTables(Database& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS conversations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_user_id INTEGER NOT NULL REFERENCES users(id),
  type TEXT NOT NULL CHECK (type IN ('single', 'group')),
  name TEXT,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS conversation_members (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (conversation_id, user_id)
);
CREATE INDEX IF NOT EXISTS conversation_members_by_user ON conversation_members(user_id);
CREATE TABLE IF NOT EXISTS conversation_member_settings (
  conversation_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  no_disturb INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (conversation_id, user_id)
);
CREATE TABLE IF NOT EXISTS chat_send_counts (
  user_id INTEGER PRIMARY KEY,
  minute_start_ms INTEGER NOT NULL,
  n_texts INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS chat_messages (
  id INTEGER PRIMARY KEY,
  from_user_id INTEGER NOT NULL,
  to_user_id INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
)sql");
}

// The messaging group of a conversation: "g<id>", so it never reads as a user's id.
std::string groupIdOf(std::int64_t conversationId) {
  std::string id = "g";
  id += std::to_string(conversationId);
  return id;
}
// The reverse of groupIdOf: "g42" gives 42, while "42", "g" and "g4x" give nothing.
// bringRoomsIntoLine also uses it to tell the rooms of groups from other rooms.
std::optional<std::int64_t> conversationIdOfGroup(const std::string& groupId) {
  if (groupId.size() < 2 || groupId[0] != 'g') return std::nullopt;
  std::int64_t id = 0;
  for (std::size_t i = 1; i < groupId.size(); ++i) {
    // The size is tested before the next digit is added, so the largest id that can come out is
    // 10'000'000'000'009, far from overflowing 64 bits however long the text is.
    if (groupId[i] < '0' || groupId[i] > '9' || id > 1'000'000'000'000LL) return std::nullopt;
    id = id * 10 + (groupId[i] - '0');
  }
  return id;
}

// A copy of the group's row as it was read. A handler that changes the row has to change its copy
// as well before building a view from it.
struct Group {
  std::int64_t id = 0;
  std::int64_t owner = 0;
  std::string name;
};

// Finds groups alone: a conversation of type 'single' reads as missing here, and so in each
// handler that looks its group up this way.
std::optional<Group> findGroup(Database& db, std::int64_t id) {
  const auto row = db.queryOne("SELECT id, owner_user_id, name FROM conversations WHERE id = ? AND type = 'group'", {id});
  if (!row) return std::nullopt;
  return Group{row->integer(0), row->integer(1), row->text(2)};
}

bool isMember(Database& db, std::int64_t conversation, std::int64_t user) {
  return db.queryOne("SELECT 1 FROM conversation_members WHERE conversation_id = ? AND user_id = ?",
                     {conversation, user})
      .has_value();
}

// In the order of joining. Several handlers call this both before and after changing the rows, and
// the point at which it is called decides who is told.
std::vector<std::int64_t> members(Database& db, std::int64_t conversation) {
  std::vector<std::int64_t> out;
  for (const auto& row : db.query("SELECT user_id FROM conversation_members WHERE conversation_id = ? ORDER BY rowid",
                                  {conversation})) {
    out.push_back(row.integer(0));
  }
  return out;
}

// The group as the caller sees it: no_disturb is the caller's own setting, the rest is the same
// for each member. Members without a picture are passed over, so avatar_urls holds the first four
// members who have one, and its length says nothing about n_members. An owner whose user record is
// not found keeps the id, with null for name and picture.
json groupView(OperationContext& c, const Group& g) {
  auto& db = c.server.db;
  json avatars = json::array();
  for (const auto& row : db.query(
           "SELECT u.avatar_url FROM conversation_members m JOIN users u ON u.id = m.user_id "
           "WHERE m.conversation_id = ? AND u.avatar_url IS NOT NULL AND u.avatar_url != '' ORDER BY m.rowid LIMIT ?",
           {g.id, kAvatarsShown})) {
    avatars.push_back(row.text(0));
  }
  const auto owner = c.server.users.find(g.owner);
  const std::int64_t noDisturb = db.queryInteger(
      "SELECT no_disturb FROM conversation_member_settings WHERE conversation_id = ? AND user_id = ?", {g.id, c.user()});
  return {{"id", g.id},
          {"type", "group"},
          {"group_id", groupIdOf(g.id)},
          {"name", g.name},
          {"owner_user_id", g.owner},
          {"owner_user",
           {{"id", g.owner},
            {"username", owner ? json(owner->username) : json(nullptr)},
            {"avatar_url", owner && owner->avatarUrl ? json(*owner->avatarUrl) : json(nullptr)}}},
          {"avatar_urls", avatars},
          {"n_members", db.queryInteger("SELECT COUNT(*) FROM conversation_members WHERE conversation_id = ?", {g.id})},
          {"member_settings_json", {{"no_disturb", noDisturb}}}};
}

// The group named by "conversation_id" (or "group_id"), which the caller must belong to.
std::optional<Group> memberGroup(OperationContext& c, ApiReply* refusal) {
  // "conversation_id" wins when both are given; "group_id" is looked at when the first yields no
  // number, so 42 and "g42" find the same group. When nothing is returned, *refusal holds the
  // reply to send; otherwise it is left as it was.
  std::optional<std::int64_t> id = Params::integer(c.params, "conversation_id");
  if (!id) {
    if (auto groupId = Params::text(c.params, "group_id")) id = conversationIdOfGroup(*groupId);
  }
  if (!id) {
    *refusal = ApiReply::badParameter("\"conversation_id\" names the conversation");
    return std::nullopt;
  }
  auto g = findGroup(c.server.db, *id);
  // A group the caller is not in reads as missing, so ids cannot be probed.
  if (!g || !isMember(c.server.db, g->id, c.user())) {
    *refusal = ApiReply::notFound("conversation " + std::to_string(*id));
    return std::nullopt;
  }
  return g;
}

// Membership is tested before ownership, so an outsider gets the same "not found" as for a missing
// group, and "forbidden" is told to members alone.
std::optional<Group> ownedGroup(OperationContext& c, ApiReply* refusal) {
  auto g = memberGroup(c, refusal);
  if (g && g->owner != c.user()) {
    *refusal = ApiReply::forbidden("only the group's owner can do this");
    return std::nullopt;
  }
  return g;
}

// User ids in the decimal form in which the messaging side names users. roomMark digests these
// strings, so marks can be compared because they are all built from this same form.
std::vector<std::string> names(const std::vector<std::int64_t>& ids) {
  std::vector<std::string> out;
  for (auto id : ids) out.push_back(std::to_string(id));
  return out;
}

// Declared ahead of its definition because sendFetchGroup, just below, uses it.
std::vector<chat::XmppBridge::Notice> fetchNotices(std::int64_t conversation, const std::vector<std::int64_t>& to);

// Tells each user to read the group again: on the bridge's room lane, after the room's work,
// in the turn of the group's owner (so one user's many changes to large groups hold up neither
// texts nor other users' groups), or, for a group being dissolved (whose room work is
// dropped), on its first lane.
void sendFetchGroup(OperationContext& c, std::int64_t conversation, std::int64_t owner,
                    const std::vector<std::int64_t>& to, bool dissolved = false) {
  // Without a messaging server nobody is told, and the change in the database stands by itself.
  if (!c.server.chat) return;
  if (!dissolved) {
    c.server.chat->bridge().tellGroup(groupIdOf(conversation), fetchNotices(conversation, to), std::to_string(owner));
    return;
  }
  const json ext = {{"conversation_id", conversation}, {"group_id", groupIdOf(conversation)}};
  for (auto user : to) {
    c.server.chat->bridge().sendToUser("", std::to_string(user), chat::XmppBridge::Kind::Command, "fetch_group",
                                       ext.dump(), groupIdOf(conversation));
  }
}

// A room's mark for a member list: the list's digest (FNV-1a of the sorted ids).
std::string roomMark(std::vector<std::string> users) {
  // The list is the function's own copy, so sorting leaves the caller's order alone. It sorts as
  // text ("10" before "9"), which is enough: the same members give the same mark in whatever order
  // they joined.
  std::sort(users.begin(), users.end());
  std::uint64_t hash = 14695981039346656037ULL;
  for (const auto& u : users) {
    // The comma closes each id, so {1, 23} and {12, 3} are digested as "1,23," and "12,3," and not
    // both as "123".
    for (unsigned char ch : u + ",") {
      hash ^= ch;
      hash *= 1099511628211ULL;
    }
  }
  static const char* digits = "0123456789abcdef";
  std::string out = "m";
  // Sixteen hex digits from the highest four bits down, leading zeros kept, then the number of
  // members. An empty list gives "mcbf29ce484222325-0". The marks are stored, so changing this
  // format makes each stored one differ and the next bringRoomsIntoLine queue those groups again.
  for (int shift = 60; shift >= 0; shift -= 4) out += digits[(hash >> shift) & 15];
  out += "-" + std::to_string(users.size());
  return out;
}

// Writes the room's mark (on the bridge's thread, without the database's lock); `only`, when
// given, is the mark it must have now.
void writeMark(Database& db, ServerLog& log, std::int64_t conversation, const std::string& mark,
               const std::string& only = "") {
  // This runs as a callback of the bridge, so a failed write is logged here and goes no further.
  // The old mark then stays, differs from the member list, and makes bringRoomsIntoLine send the
  // group's room again.
  try {
    std::lock_guard lock(db.mutex());
    // Without `only` the whole member list was sent (or the room destroyed), so the mark is true
    // whatever stood there before, and a missing row is made.
    if (only.empty()) {
      db.run("INSERT INTO chat_rooms_in_line (conversation_id, mark) VALUES (?, ?) "
             "ON CONFLICT (conversation_id) DO UPDATE SET mark = excluded.mark",
             {conversation, mark});
    } else {
      // Compare and set: a removal proves the new list only if the room had the old one. Taking
      // user 3 out of {1,2,3} moves the mark to that of {1,2} if the row still holds the mark of
      // {1,2,3}. If an earlier change was never confirmed, the row holds something else, no row is
      // updated, and the mismatch is left for bringRoomsIntoLine.
      db.run("UPDATE chat_rooms_in_line SET mark = ? WHERE conversation_id = ? AND mark = ?", {mark, conversation, only});
    }
  } catch (const std::exception& e) {
    log.error(kLog, "a room's mark could not be written: " + std::string(e.what()));
  }
}

std::vector<chat::XmppBridge::Notice> fetchNotices(std::int64_t conversation, const std::vector<std::int64_t>& to) {
  const json ext = {{"conversation_id", conversation}, {"group_id", groupIdOf(conversation)}};
  std::vector<chat::XmppBridge::Notice> out;
  for (auto user : to) out.push_back({std::to_string(user), "fetch_group", ext.dump()});
  return out;
}

// After the commit: the answer waits (bounded) until the messaging server has handled the
// room's change, so a member removed is out of the room (and a dissolved room gone) before it.
// The change is made either way: when the server does not confirm in time (or too many wait
// on it), the answer says its room follows.
ApiReply confirmedAfterCommit(OperationContext& c, const json& data) {
  ApiReply reply = ApiReply::ok(data);
  if (!c.server.chat) return reply;
  chat::ChatService* chat = c.server.chat;
  ServerLog* log = &c.server.log;
  // The step runs after the operation has returned, so it copies its data and takes pointers to
  // the chat service and the log, not `c`. `done` is copied before afterUnlock is set, so the
  // reply sent in the end does not carry this step again.
  reply.afterUnlock = [chat, log, data, done = reply, waiter = std::to_string(c.user())]() {
    // Any result but Taken leads to the second answer, which is still a success: the rows are
    // committed, and "room_pending" tells the client that the room has yet to follow.
    if (chat->bridge().flush(kRelayTimeout, waiter) == chat::XmppBridge::Wait::Taken) return done;
    log->warning(kLog, "the messaging server did not confirm a room's change in time; it follows when it catches up");
    json pending = data;
    pending["room_pending"] = true;
    return ApiReply::ok(pending);
  };
  return reply;
}

// The caller's texts this minute: false (nothing counted) past the bound.
bool countText(OperationContext& c) {
  const auto row =
      c.server.db.queryOne("SELECT minute_start_ms, n_texts FROM chat_send_counts WHERE user_id = ?", {c.user()});
  // The minute starts with the user's first text, not with the clock's minute: a first text at
  // 100'000 ms opens a window up to 159'999, and one at 160'000 starts a new window with a count
  // of 1. A clock set back to before the stored start opens a new window too, so no one stays
  // locked out until the old time comes round again.
  if (row && c.nowMs >= row->integer(0) && c.nowMs - row->integer(0) < kMinuteMs) {
    // Tested before adding, so exactly kTextsPerMinute texts pass in a window. A refused text
    // changes nothing and does not lengthen the wait.
    if (row->integer(1) >= ChatOperations::kTextsPerMinute) return false;
    c.server.db.run("UPDATE chat_send_counts SET n_texts = n_texts + 1 WHERE user_id = ?", {c.user()});
    return true;
  }
  // Serves both a user's first text ever, which has no row, and a window that has run out, whose
  // row is started over.
  c.server.db.run(
      "INSERT INTO chat_send_counts (user_id, minute_start_ms, n_texts) VALUES (?, ?, 1) "
      "ON CONFLICT (user_id) DO UPDATE SET minute_start_ms = excluded.minute_start_ms, n_texts = 1",
      {c.user(), c.nowMs});
  return true;
}

bool isMessageId(const std::string& id) {
  if (id.empty() || id.size() > kMaxMessageIdCharacters) return false;
  // Taken as unsigned char because std::isalnum is undefined for negative values, which the bytes
  // of non-ASCII text can be where char is signed.
  return std::all_of(id.begin(), id.end(), [](unsigned char ch) {
    return std::isalnum(ch) || ch == '.' || ch == '_' || ch == '-';
  });
}

// A user as shown beside a text. With `oneAvatar` a user without a picture gets one null entry, so
// the list has exactly one element; without it the list is left empty. An unknown user keeps the
// id, with a null title.
json card(OperationContext& c, std::int64_t id, bool oneAvatar) {
  const auto u = c.server.users.find(id);
  json avatars = json::array();
  if (u && u->avatarUrl && !u->avatarUrl->empty()) {
    avatars.push_back(*u->avatarUrl);
  } else if (oneAvatar) {
    avatars.push_back(nullptr);
  }
  return {{"id", id}, {"title", u ? json(u->username) : json(nullptr)}, {"avatar_urls", avatars}};
}

// Shared by removing and leaving. The caller has already made sure that `user` is a member and not
// the owner; neither is tested again here.
ApiReply removeMember(OperationContext& c, const Group& g, std::int64_t user) {
  // Refused before any row is touched, so that a member does not vanish from the group while still
  // sitting in its room. With no messaging server set up at all there is no room, and the rows are
  // changed alone.
  if (c.server.chat && !c.server.chat->bridgeReady()) {
    return ApiReply::error(503, "chat_unavailable", "the messaging server is not reachable now; try again");
  }
  // Has to be read before the DELETE below: it is the mark the room must still have for writeMark
  // to move it on to the new list.
  const std::string before = roomMark(names(members(c.server.db, g.id)));
  c.server.db.run("DELETE FROM conversation_members WHERE conversation_id = ? AND user_id = ?", {g.id, user});
  c.server.db.run("DELETE FROM conversation_member_settings WHERE conversation_id = ? AND user_id = ?", {g.id, user});
  auto told = members(c.server.db, g.id);
  if (c.server.chat) {
    // The room as confirmed, less this member, is the room the database now has.
    Database* db = &c.server.db;
    ServerLog* log = &c.server.log;
    c.server.chat->bridge().removeFromGroup(
        groupIdOf(g.id), {std::to_string(user)},
        [db, log, id = g.id, before, after = roomMark(names(told))] { writeMark(*db, *log, id, after, before); });
  }
  // Added after the new mark was computed from `told`: the removed user must hear of the change
  // too, but must not be counted in the room's new list.
  told.push_back(user);
  // Queued after the room's change, and in the owner's turn even when the caller is a member who
  // leaves.
  sendFetchGroup(c, g.id, g.owner, told);
  return confirmedAfterCommit(c, json::object());
}

// Runs `read` on a snapshot of the database (on the writer, under its lock, when no reading
// connection is free); false, logged, when it fails.
bool readSnapshot(Database& db, ServerLog& log, const std::string& what, const std::function<void()>& read) {
  // When `read` throws part way, whatever it has filled so far stays half filled, so a caller must
  // drop its results on false, as both callers here do by returning.
  try {
    Database::Reading reading(db);
    if (reading.active()) {
      read();
    } else {
      std::lock_guard lock(db.mutex());
      read();
    }
    return true;
  } catch (const std::exception& e) {
    log.error(kLog, what + " could not be read: " + e.what());
    return false;
  }
}
}  // namespace

// Works in two passes. The first destroys kept rooms whose group is gone; the second queues the
// full member list of each group whose room is not kept or whose mark differs from the rows. Work
// is merely queued here, and the marks are written as the bridge finishes it. Those callbacks hold
// `db` and `log` by reference, so both must outlive the bridge's work.
void ChatOperations::bringRoomsIntoLine(Database& db, chat::ChatService& chat, ServerLog& log) {
  // Must come before the groups are read. The other way round, a group made in between would show
  // up as a room without a group and be destroyed.
  const auto keptRooms = chat.keptRooms();
  // Which groups there are, and the rooms marked as removed, on a snapshot taken after the
  // kept rooms were read: a room is made only once its group's row is committed, so every
  // kept room of a group is among these.
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> destroyedMarks;
  const auto readIds = [&] {
    // The chat tables are made by the first chat request, so a new database may not have them yet.
    // `ids` then stays empty, which means no groups, not a failed reading.
    if (!db.queryOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'conversation_members'")) return;
    // The order is relied on twice: by the binary search below and by the chunks, which are read
    // as ranges from a first to a last id.
    for (const auto& row : db.query("SELECT id FROM conversations WHERE type = 'group' ORDER BY id")) {
      ids.push_back(row.integer(0));
    }
    for (const auto& row : db.query("SELECT conversation_id FROM chat_rooms_in_line WHERE mark = ?", {kDestroyed})) {
      destroyedMarks.insert(row.integer(0));
    }
  };
  if (!readSnapshot(db, log, "the groups, to bring the rooms into line,", readIds)) return;
  std::set<std::int64_t> kept;
  std::size_t destroyed = 0;
  for (const auto& room : keptRooms) {
    const auto id = conversationIdOfGroup(room);
    if (id) kept.insert(*id);
    if (id && std::binary_search(ids.begin(), ids.end(), *id)) continue;
    // This room's removal was confirmed before, so it is not asked for again.
    if (id && destroyedMarks.count(*id)) continue;
    std::function<void()> done;
    // A room whose name is not that of a group has no conversation to mark, so it is destroyed
    // with an empty callback. For the others the "destroyed" mark lets the next run pass over the
    // room.
    if (id) done = [&db, &log, id = *id] { writeMark(db, log, id, kDestroyed); };
    chat.bridge().destroyGroup(room, std::move(done));
    ++destroyed;
  }
  // The members, a chunk of groups at a time, read and queued under the writer's lock: a
  // removal commits either before a chunk's reading (and is in it) or after its queueing (and
  // takes its member out of the queued work). The lock is held for one chunk at a time, so
  // however many groups there are, the requests waiting for it wait for one chunk at most.
  constexpr std::size_t kGroupsAChunk = 256;
  std::size_t queued = 0, seen = 0;
  double longestHoldMs = 0;
  for (std::size_t from = 0; from < ids.size(); from += kGroupsAChunk) {
    // Both ends are ids, not positions. With 600 groups the chunks start at positions 0, 256 and
    // 512, and the last one ends at min(600, 768) - 1 = 599. A group dissolved since the snapshot
    // no longer has a row in the range and so gets no work.
    const std::int64_t first = ids[from], last = ids[std::min(ids.size(), from + kGroupsAChunk) - 1];
    std::map<std::int64_t, std::vector<std::string>> groups;
    std::map<std::int64_t, std::string> marks;
    std::lock_guard writer(db.mutex());
    // Started once the lock is held, so the figure logged at the end is the time others were kept
    // waiting, not the time spent waiting here.
    const auto heldFrom = std::chrono::steady_clock::now();
    try {
      for (const auto& row : db.query("SELECT c.id, m.user_id FROM conversations c "
                                      "LEFT JOIN conversation_members m ON m.conversation_id = c.id "
                                      "WHERE c.type = 'group' AND c.id BETWEEN ? AND ? ORDER BY c.id, m.rowid",
                                      {first, last})) {
        // The entry is made even when the LEFT JOIN brings no user, so a group without members is
        // still compared, with an empty list.
        auto& users = groups[row.integer(0)];
        if (auto user = row.optionalInteger(1)) users.push_back(std::to_string(*user));
      }
      for (const auto& row : db.query("SELECT conversation_id, mark FROM chat_rooms_in_line "
                                      "WHERE conversation_id BETWEEN ? AND ?",
                                      {first, last})) {
        marks[row.integer(0)] = row.text(1);
      }
    } catch (const std::exception& e) {
      log.error(kLog, std::string("the groups, to bring the rooms into line, could not be read: ") + e.what());
      // Ends the whole run. What earlier chunks queued still goes ahead, and the remaining groups
      // keep their old marks, so a later run finds them.
      return;
    }
    seen += groups.size();
    for (const auto& [id, users] : groups) {
      const std::string mark = roomMark(users);
      const auto it = marks.find(id);
      // A room is left alone when it is kept, has a mark, and the mark fits the rows. The mark by
      // itself is not enough: a room that the messaging server no longer keeps must be made again
      // even if its mark still matches.
      if (kept.count(id) && it != marks.end() && it->second == mark) continue;
      // No notices go along, unlike in queueRoom: the group itself has not changed, so its members
      // need not read it again. The mark handed on is that of the very list queued here. `id = id`
      // is needed because C++17 cannot capture a structured binding by its name.
      chat.bridge().setGroupMembers(
          groupIdOf(id), users, {}, {}, [&db, &log, id = id, mark] { writeMark(db, log, id, mark); }, true);
      ++queued;
    }
    longestHoldMs = std::max(longestHoldMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - heldFrom).count());
  }
  // "Differ" counts the groups queued, whose rooms may still be waiting for their turn. The time
  // is rounded up, so a hold of 0.2 ms is shown as 1.
  log.info(kLog, "rooms brought into line: " + std::to_string(queued) + " of " + std::to_string(seen) +
                     " groups differ, " + std::to_string(destroyed) + " rooms of dissolved groups removed (the writer's lock held " +
                     std::to_string(static_cast<int>(std::ceil(longestHoldMs))) + " ms at most)");
}

// Bounds how many members a user's group changes may tell within an hour; the cost of a change is
// the number of members told. A change that does not fit is refused whole: with 5 left, one that
// tells 5 passes and one that tells 6 does not, and nothing is taken. With `take` false the bound
// is tested and nothing is counted, for a caller that has another bound to pass first.
bool ChatOperations::takeTelling(OperationContext& c, std::int64_t members, ApiReply* refusal, bool take) {
  const RateLimit hourly{kMembersToldPerHour, kHourMs};
  RateCounters counters(c.server.db);
  const std::string who = std::to_string(c.user());
  if (counters.used("members_told", who, hourly, c.nowMs) + members > kMembersToldPerHour) {
    *refusal = ApiReply::error(429, "too_many_group_changes",
                               "your group changes told " + std::to_string(kMembersToldPerHour) +
                                   " members within the hour already (each rename, addition or removal tells every "
                                   "member); try later");
    return false;
  }
  if (take) counters.take("members_told", who, hourly, members, c.nowMs);
  return true;
}

// The companion of takeTelling for members put into groups. It has a counter of its own, so adding
// one user to a group of 100 costs 1 here but 101 there.
bool ChatOperations::takeRoomWork(OperationContext& c, std::int64_t members, ApiReply* refusal) {
  const RateLimit hourly{kRoomMembersPerHour, kHourMs};
  RateCounters counters(c.server.db);
  const std::string who = std::to_string(c.user());
  if (counters.used("room_members", who, hourly, c.nowMs) + members > kRoomMembersPerHour) {
    *refusal = ApiReply::error(429, "too_many_room_members",
                               "at most " + std::to_string(kRoomMembersPerHour) +
                                   " members put into groups an hour; try later");
    return false;
  }
  counters.take("room_members", who, hourly, members, c.nowMs);
  return true;
}

// Call it after the rows are written: it reads the members again and sends the full list, not the
// difference. `tell` is separate from that list, as those who are to read the group again need not
// be the ones in the room.
void ChatOperations::queueRoom(OperationContext& c, std::int64_t conversation, const std::vector<std::int64_t>& tell) {
  if (!c.server.chat) return;
  const auto users = names(members(c.server.db, conversation));
  Database* db = &c.server.db;
  ServerLog* log = &c.server.log;
  // Made or changed by its owner, the caller: the work takes the owner's turn.
  c.server.chat->bridge().setGroupMembers(
      groupIdOf(conversation), users, {}, fetchNotices(conversation, tell),
      [db, log, conversation, mark = roomMark(users)] { writeMark(*db, *log, conversation, mark); }, false,
      std::to_string(c.user()));
}

// Works in both directions: each banned user is shut out of the messaging server, and each user
// shut out there without a ban is let in again. Failures are counted and logged together, so one
// account does not stop the others.
void ChatOperations::bringAccountsIntoLine(Database& db, chat::ChatService& chat, ServerLog& log) {
  std::vector<std::int64_t> banned;
  const auto read = [&] {
    // Sorted because the search for lifted bans below is a binary search.
    for (const auto& row : db.query("SELECT user_id FROM account_bans ORDER BY user_id")) banned.push_back(row.integer(0));
  };
  if (!readSnapshot(db, log, "the banned accounts", read)) return;
  std::size_t failed = 0;
  // Run for each ban, whether or not the account is shut out already, so a lock that failed or was
  // lost earlier is made up for here.
  for (const auto user : banned) failed += chat.shutOut(user) ? 0 : 1;
  // A ban lifted in the database: the account gets its own record again. Decided under the
  // writer's lock, so a ban committed meanwhile (and locking after its commit) wins.
  std::vector<std::int64_t> lifted;
  // Bans {4, 9} against accounts {4, 7, 9} shut out leave {7} to be let in.
  for (const auto user : chat.shutOutUsers()) {
    if (!std::binary_search(banned.begin(), banned.end(), user)) lifted.push_back(user);
  }
  std::size_t letIn = 0;
  if (!lifted.empty()) {
    try {
      std::lock_guard lock(db.mutex());
      for (const auto user : lifted) {
        // Asked again because the list comes from an earlier snapshot: a user banned since then
        // must stay shut out.
        if (db.queryOne("SELECT 1 FROM account_bans WHERE user_id = ?", {user})) continue;
        if (chat.letIn(user)) {
          ++letIn;
        } else {
          ++failed;
        }
      }
    } catch (const std::exception& e) {
      // The accounts not reached yet stay shut out, and a later run takes them up again.
      log.error(kLog, std::string("the lifted bans could not be read: ") + e.what());
    }
  }
  if (failed > 0) log.error(kLog, std::to_string(failed) + " messaging accounts could not be brought into line");
  if (!banned.empty() || letIn > 0) {
    log.info(kLog, "accounts brought into line: " + std::to_string(banned.size()) + " banned shut out, " +
                       std::to_string(letIn) + " let in again");
  }
}

// Takes the finished reply to a ban and adds the messaging side to it as a step after the commit.
// An afterUnlock that `reply` already carries is replaced.
ApiReply ChatOperations::shutOutAfterCommit(OperationContext& c, std::int64_t userId, ApiReply reply) {
  if (!c.server.chat) return reply;
  chat::ChatService* chat = c.server.chat;
  ServerLog* log = &c.server.log;
  reply.afterUnlock = [chat, log, userId, done = reply, waiter = std::to_string(c.user())]() {
    // The account is locked before the wait, so a user whose sessions end cannot sign in again
    // with the password. If locking fails the answer is an error although the ban is committed,
    // since the account could still be used for messages.
    if (!chat->shutOut(userId)) {
      log->error(kLog, "user " + std::to_string(userId) + "'s messaging record could not be locked");
      return ApiReply::error(500, "internal_error",
                             "the ban is saved, but the messaging server still takes the account's password");
    }
    if (chat->bridge().flush(kRelayTimeout, waiter) == chat::XmppBridge::Wait::Taken) return done;
    log->warning(kLog, "the messaging server did not confirm the end of a banned user's sessions in time; they end "
                       "when it is back");
    // The ban is made (and the account's password already refused): answered as made.
    auto pending = nlohmann::json::parse(done.body, nullptr, false);
    // The finished body is opened again to add a field. One that is not an object with an object
    // under "data" is sent unchanged, as the parse was told not to throw.
    if (pending.is_object() && pending.contains("data") && pending["data"].is_object()) {
      pending["data"]["chat_pending"] = true;
      ApiReply made = done;
      made.body = pending.dump();
      return made;
    }
    return done;
  };
  return reply;
}

// Registers the chat operations. The handlers run under the database's lock, so what has to wait
// for the messaging server goes into afterUnlock. The group handlers begin alike: `refusal` starts
// as an empty success just to have a value, and memberGroup or ownedGroup overwrites it before it
// is returned.
void ChatOperations::addTo(ApiRouter& router) {
  router.add("getConversations", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    static const ListOrder order({{"c.id", true}});
    // Yields just the ids of one page; the groups are then read one by one. groupView makes
    // several queries for each group, so the work follows the size of the page and not the number
    // of groups the caller is in.
    const IdPage page = order.read(c.server.db, "c.id",
                                   "FROM conversations c JOIN conversation_members m ON m.conversation_id = c.id "
                                   "WHERE m.user_id = ? AND c.type = 'group'",
                                   {c.user()}, PageStart::of(c));
    json list = json::array();
    for (const auto id : page.ids) {
      if (auto g = findGroup(c.server.db, id)) list.push_back(groupView(c, *g));
    }
    return ApiReply::page({{"conversations", list}}, nextPagePath(c, page.next));
  });

  // The order of the checks matters: the text is counted last, after each refusal that can be
  // known beforehand, so a bad or blocked text costs the sender nothing.
  router.add("sendMessage", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    const auto type = Params::text(c.params, "type");
    if (!type || *type != "one_to_one") return ApiReply::badParameter("\"type\" is \"one_to_one\"");
    const auto body = Params::text(c.params, "body");
    // Blank text is refused, but what is sent is the body as given, with its outer spaces.
    if (!body || Params::trimmed(*body).empty()) return ApiReply::badParameter("\"body\" is the text to send");
    if (Params::characters(*body) > kMaxBodyCharacters) return ApiReply::badParameter("a message has at most 2000 characters");
    const auto to = Params::integer(c.params, "to_user_id");
    if (!to || *to == c.user()) return ApiReply::badParameter("\"to_user_id\" names another user");
    if (!c.server.users.find(*to)) return ApiReply::notFound("user " + std::to_string(*to));
    // The one who blocks comes first: this asks whether the receiver blocks the sender, not the
    // reverse.
    if (c.server.follows.isBlocking(*to, c.user())) return ApiReply::forbidden("this user does not take your messages");
    if (!c.server.chat) return ApiReply::error(503, "chat_unavailable", "the messaging server is not running");
    // The sender's own id for the text, kept as the relayed message's id: a resend after a
    // failure carries it again, and the receiver keeps one copy.
    std::string messageId;
    if (c.params.contains("message_id")) {
      const auto given = Params::text(c.params, "message_id");
      // A malformed id is refused, not dropped: without it a resend would reach the receiver as a
      // second text. When the field is absent `messageId` stays empty.
      if (!given || !isMessageId(*given)) {
        return ApiReply::badParameter("\"message_id\" is 1 to 64 letters, digits, '.', '_' or '-'");
      }
      messageId = *given;
    }
    // Nothing is counted while the messaging server is away: the text is not sent.
    if (!c.server.chat->bridgeReady()) {
      return ApiReply::error(503, "chat_unavailable", "the message could not be delivered now; try again");
    }
    // Counted with the commit, before the relay is tried. A text that then fails stays counted,
    // and a resend counts again, even with the same "message_id".
    if (!countText(c)) {
      return ApiReply::error(429, "too_many_messages",
                             "at most " + std::to_string(ChatOperations::kTextsPerMinute) + " texts a minute; wait a moment");
    }
    const auto sender = c.server.users.find(c.user());
    // The receiver's card has an empty picture list when there is no picture, while the sender's
    // card below carries a null entry. The two follow flags are seen from the sender: is_following
    // means that the sender follows the receiver.
    json toCard = card(c, *to, false);
    toCard["is_following"] = c.server.follows.isFollowing(c.user(), *to) ? 1 : 0;
    toCard["is_followed_by"] = c.server.follows.isFollowing(*to, c.user()) ? 1 : 0;
    const json ext = {{"from", card(c, c.user(), true)},
                      {"to", toCard},
                      {"show_type", "text_conversation"},
                      {"em_apns_ext",
                       {{"em_push_title", "『" + (sender ? sender->username : std::string()) + "』发来消息：" + *body}}}};
    // Success only once the messaging server has delivered the text or kept it for the
    // absent receiver; while it is down (it is started again at once) the sender is told.
    // The wait is after the commit: a slow messaging server holds up only this request.
    ApiReply reply = ApiReply::ok(json::object());
    // Holds copies of the texts and ids, since the request's context is not to be used once the
    // operation has returned.
    reply.afterUnlock = [chat = c.server.chat, log = &c.server.log, from = std::to_string(c.user()),
                         receiver = std::to_string(*to), text = *body, extJson = ext.dump(), messageId]() {
      // Three outcomes: Taken is success; Busy means too many texts are waiting and is answered
      // without a log line; anything else, a timeout included, is logged. Both failures invite a
      // resend, and giving the same "message_id" keeps it from showing twice.
      const auto relayed = chat->bridge().relayToUser(from, receiver, chat::XmppBridge::Kind::Text, text, extJson,
                                                      kRelayTimeout, messageId, from);
      if (relayed == chat::XmppBridge::Wait::Busy) {
        return ApiReply::error(503, "chat_busy", "too many texts wait for the messaging server now; try again");
      }
      if (relayed != chat::XmppBridge::Wait::Taken) {
        log->warning(kLog, "a text of user " + from + " could not be relayed");
        return ApiReply::error(503, "chat_unavailable", "the message could not be delivered now; try again");
      }
      return ApiReply::ok(json::object());
    };
    return reply;
  });

  router.add("readConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = memberGroup(c, &refusal);
    if (!g) return refusal;
    return ApiReply::ok({{"conversation", groupView(c, *g)}});
  });

  router.add("getConversationUsers", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = memberGroup(c, &refusal);
    if (!g) return refusal;
    static const ListOrder order({{"rowid", false}});
    return ReplyViews::userPage(
        c, order.read(c.server.db, "user_id", "FROM conversation_members WHERE conversation_id = ?", {g->id}, PageStart::of(c)),
        "users");
  });

  // Not paged, unlike getConversationUsers: addUsersToConversation refuses to grow a group past
  // kMaxMembers, which bounds the list.
  router.add("getAllConversationUserIds", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = memberGroup(c, &refusal);
    if (!g) return refusal;
    return ApiReply::ok({{"user_ids", members(c.server.db, g->id)}});
  });

  router.add("updateConversationSettings", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = memberGroup(c, &refusal);
    if (!g) return refusal;
    const auto value = Params::integer(c.params, "no_disturb");
    // A missing or unreadable value is refused like 2 or -1, so it never passes as switching the
    // setting off.
    if (!value || (*value != 0 && *value != 1)) return ApiReply::badParameter("\"no_disturb\" is 1 or 0");
    // A member has no settings row until the first change, hence the insert that turns into an
    // update. removeMember deletes the row, so a user who leaves and comes back starts from the
    // default.
    c.server.db.run(
        "INSERT INTO conversation_member_settings (conversation_id, user_id, no_disturb) VALUES (?, ?, ?) "
        "ON CONFLICT (conversation_id, user_id) DO UPDATE SET no_disturb = excluded.no_disturb",
        {g->id, c.user(), *value});
    return ApiReply::ok({{"membership", {{"settings_json", {{"no_disturb", *value}}}}}});
  });

  router.add("updateConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = ownedGroup(c, &refusal);
    if (!g) return refusal;
    const auto raw = Params::text(c.params, "name");
    const std::string name = raw ? Params::trimmed(*raw) : std::string();
    if (name.empty()) return ApiReply::badParameter("\"name\" is the group's new name");
    if (Params::characters(name) > kMaxNameCharacters) return ApiReply::badParameter("a group name has at most 40 characters");
    // Read and charged to the hourly bound before the name is written, so a refused rename leaves
    // the old name in place.
    const auto told = members(c.server.db, g->id);
    if (!takeTelling(c, static_cast<std::int64_t>(told.size()), &refusal)) return refusal;
    c.server.db.run("UPDATE conversations SET name = ? WHERE id = ?", {name, g->id});
    // The copy was read before the update, and the reply's view takes the name from it.
    g->name = name;
    // A new name does not change who is in the room, so a notice is enough: no mark changes and
    // the reply does not wait.
    sendFetchGroup(c, g->id, g->owner, told);
    return ApiReply::ok({{"conversation", groupView(c, *g)}});
  });

  router.add("addUsersToConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = ownedGroup(c, &refusal);
    if (!g) return refusal;
    const auto ids = Params::integers(c.params, "user_ids");
    if (!ids || ids->empty()) return ApiReply::badParameter("\"user_ids\" lists the users to add");
    // Drops repeated ids, so [5, 5, 7] adds two users and is charged for two.
    std::set<std::int64_t> adding(ids->begin(), ids->end());
    // The whole list is checked before anything is written: one unknown user, or one who blocks
    // the owner, refuses the addition for all.
    for (auto id : adding) {
      if (!c.server.users.find(id)) return ApiReply::notFound("user " + std::to_string(id));
      // Only the owner adds: a user who blocks them is not put into their group.
      if (c.server.follows.isBlocking(id, c.user())) {
        return ApiReply::forbidden("user " + std::to_string(id) + " does not take your messages and cannot be added");
      }
    }
    auto current = members(c.server.db, g->id);
    std::size_t total = current.size();
    // Counts those not yet in the group. With members {1, 2, 3} and {3, 4} to add, the total is 4:
    // the telling is charged 4 and the room work 4 - 3 = 1.
    for (auto id : adding) total += std::find(current.begin(), current.end(), id) == current.end() ? 1 : 0;
    if (total > kMaxMembers) return ApiReply::badParameter("a conversation holds at most 200 users");
    // Every member is told of the addition: checked before the room work is taken, taken after.
    if (!takeTelling(c, static_cast<std::int64_t>(total), &refusal, false)) return refusal;
    if (!takeRoomWork(c, static_cast<std::int64_t>(total - current.size()), &refusal)) return refusal;
    (void)takeTelling(c, static_cast<std::int64_t>(total), &refusal);
    for (auto id : adding) {
      // OR IGNORE passes over those already in the group, who keep their row and with it their
      // place in the order of joining.
      c.server.db.run("INSERT OR IGNORE INTO conversation_members (conversation_id, user_id) VALUES (?, ?)", {g->id, id});
    }
    // After the inserts, so the list sent and the members told both include the new ones. The
    // reply does not wait for the room here, as it does after a removal.
    queueRoom(c, g->id, members(c.server.db, g->id));
    return ApiReply::ok({{"conversation", groupView(c, *g)}});
  });

  router.add("removeUserFromConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = ownedGroup(c, &refusal);
    if (!g) return refusal;
    const auto user = Params::integer(c.params, "user_id");
    if (!user) return ApiReply::badParameter("\"user_id\" names the member to remove");
    // The owner must stay a member: ownedGroup goes through memberGroup, so an owner without a
    // membership row could no longer rename, change or dissolve the group.
    if (*user == g->owner) return ApiReply::badParameter("the owner cannot be removed; dissolve the group instead");
    if (!isMember(c.server.db, g->id, *user)) return ApiReply::notFound("member " + std::to_string(*user));
    // Counted while the member is still in the group, as removeMember tells that user too.
    if (!takeTelling(c, static_cast<std::int64_t>(members(c.server.db, g->id).size()), &refusal)) return refusal;
    c.server.log.info(kLog, "conversation " + std::to_string(g->id) + ": owner removed a member");
    return removeMember(c, *g, *user);
  });

  router.add("leaveConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = memberGroup(c, &refusal);
    if (!g) return refusal;
    if (g->owner == c.user()) return ApiReply::badParameter("the owner cannot leave; dissolve the group instead");
    // Blocks the group's owner, who then cannot put the caller back, because
    // addUsersToConversation refuses users who block its caller.
    if (Params::flag(c.params, "block_user").value_or(false)) c.server.follows.block(c.user(), g->owner, c.nowMs);
    // Leaving takes nothing from the hourly bound on telling, unlike a removal by the owner.
    return removeMember(c, *g, c.user());
  });

  router.add("deleteConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    ApiReply refusal = ApiReply::ok(json::object());
    auto g = ownedGroup(c, &refusal);
    if (!g) return refusal;
    // Tested before any row is deleted, so a refusal leaves the group whole.
    if (c.server.chat && !c.server.chat->bridgeReady()) {
      return ApiReply::error(503, "chat_unavailable", "the messaging server is not reachable now; try again");
    }
    // Must be read before the deletes, which leave no one to find.
    const auto told = members(c.server.db, g->id);
    // The rows that belong to the group go first: conversation_members refers to conversations, so
    // with foreign keys enforced the group's own row could not be deleted ahead of them.
    c.server.db.run("DELETE FROM conversation_member_settings WHERE conversation_id = ?", {g->id});
    c.server.db.run("DELETE FROM conversation_members WHERE conversation_id = ?", {g->id});
    c.server.db.run("DELETE FROM conversations WHERE id = ?", {g->id});
    if (c.server.chat) {
      // Should the callback never run, the room is left without a group and without the
      // "destroyed" mark, which is just what bringRoomsIntoLine looks for and removes.
      c.server.chat->bridge().destroyGroup(groupIdOf(g->id), [db = &c.server.db, log = &c.server.log, id = g->id] {
        writeMark(*db, *log, id, kDestroyed);
      });
    }
    sendFetchGroup(c, g->id, g->owner, told, true);
    c.server.log.info(kLog, "conversation " + std::to_string(g->id) + " dissolved by its owner");
    return confirmedAfterCommit(c, json::object());
  });

  // A gift in a chat: the sender's gold bars go, as station notes, to the other person of a
  // one-to-one chat or to the owner of a group the sender belongs to.
  router.add("sponsorConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    const auto targetType = Params::text(c.params, "target_type");
    const auto targetId = Params::integer(c.params, "target_id");
    if (!targetType || !targetId) return ApiReply::badParameter("\"target_type\" and \"target_id\" name the chat");
    std::int64_t receiver = 0;
    std::string where;
    if (*targetType == "one_to_one") {
      // One's own id and an unknown id get the same answer.
      if (*targetId == c.user() || !c.server.users.find(*targetId)) {
        return ApiReply::notFound("user " + std::to_string(*targetId));
      }
      if (c.server.follows.isBlocking(*targetId, c.user())) return ApiReply::forbidden("this user does not take your gifts");
      receiver = *targetId;
      where = "chat with user " + std::to_string(receiver);
    } else if (*targetType == "group") {
      auto g = findGroup(c.server.db, *targetId);
      // The group comes in as "target_id", so memberGroup cannot be used, but its rule is kept: a
      // group the caller is not in reads as missing.
      if (!g || !isMember(c.server.db, g->id, c.user())) return ApiReply::notFound("conversation " + std::to_string(*targetId));
      if (g->owner == c.user()) return ApiReply::badParameter("the group's owner cannot sponsor their own group");
      receiver = g->owner;
      where = "group " + std::to_string(g->id);
    } else {
      return ApiReply::badParameter("\"target_type\" is \"one_to_one\" or \"group\"");
    }
    const auto productId = Params::integer(c.params, "sponsor_product_id");
    // Without a product id nothing is looked up, and the refusal names gift 0.
    auto product = productId ? c.server.gifts.product(*productId) : std::nullopt;
    if (!product) return ApiReply::notFound("gift " + std::to_string(productId.value_or(0)));
    if (product->invalid) return ApiReply::error(400, "gift_unavailable", "该礼物暂不支持赠送");
    // A missing count becomes 0 and is refused by the range test, which comes before the
    // multiplication below, so the price is never worked out from an unchecked count.
    const auto count = Params::integer(c.params, "n_sponsor_products").value_or(0);
    if (count < 1 || count > product->maxCount) {
      return ApiReply::badParameter("a gift is sent 1 to " + std::to_string(product->maxCount) + " times");
    }
    const std::int64_t total = product->bars * count;
    // What was spent is handed on to addGiftNotes, so the receiver's notes follow the bars
    // actually taken. The price is bars times count: 3 gifts of 10 bars cost 30. The messaging
    // server plays no part, so a gift works while it is away.
    const auto spent = c.server.wallet.spendBars(c.user(), total, "gift in " + where, c.nowMs);
    if (!spent) return ApiReply::error(400, "insufficient_bars", "金条不足，请前往购置金条");
    c.server.wallet.addGiftNotes(receiver, *spent, c.nowMs);  // free bars become free notes
    c.server.log.info(kLog, "user " + std::to_string(c.user()) + " gave " + std::to_string(total) + " bars in " + where);
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}, {"n_bars_spent", total}});
  });

  router.add("searchMyFollowedUsers", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    const auto q = Params::text(c.params, "q");
    // Only the caller's own list: another user's follows are not searched through this.
    const std::string pattern = q ? Params::trimmed(*q) : std::string();
    // Builds a "contains" pattern. A missing or blank "q" gives "%%", which matches each name and
    // so lists all the caller follows. SQLite's LIKE ignores case for ASCII letters alone.
    std::string like = "%";
    for (char ch : pattern) {
      // Escapes LIKE's wildcards, and the escape sign itself, so they match as plain characters:
      // "5%_a" becomes "%5\%\_a%". Going byte by byte is fine for UTF-8, where none of these three
      // occurs inside a longer character.
      if (ch == '%' || ch == '_' || ch == '\\') like += '\\';
      like += ch;
    }
    like += "%";
    static const ListOrder order({{"f.rowid", true}});
    return ReplyViews::userPage(c,
                                order.read(c.server.db, "f.followee_id",
                                           "FROM follows f JOIN users u ON u.id = f.followee_id "
                                           "WHERE f.follower_id = ? AND u.username LIKE ? ESCAPE '\\'",
                                           {c.user(), like}, PageStart::of(c)),
                                "users");
  });
}

}  // namespace kwlserver
