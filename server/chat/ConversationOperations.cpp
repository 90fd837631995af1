/*
 * Answers two signed-in routes over the tables conversations and conversation_members: one creates
 * a conversation, the other lists the groups the caller created. Both make the tables first and
 * answer through conversationView, so a new and a listed conversation look the same. Creating
 * checks the members and the name, then either a group's blocks and hourly allowances or, for a
 * pair, whether their conversation exists, and only then writes. A group's room is queued after
 * its member rows, because the room is filled from the database.
 */
#include "server/chat/ConversationOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "server/chat/ChatOperations.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/RateCounters.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/xmpp/ChatService.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr const char* kLog = "conversation";
// Counts the caller too: 199 others pass, 200 others are refused. The refusal text spells the
// number out, so change both together.
constexpr std::size_t kMaxMembers = 200;
constexpr std::size_t kMaxNameCharacters = 40;
constexpr std::size_t kAvatarsShown = 4;
constexpr std::int64_t kGroupWindowMs = 3'600'000;  // the window of ChatOperations::kGroupsPerHour

// A table that exists is left as it is, so a column changed here does not reach a database already
// in use.
void ensureTables(Database& db) {
  db.exec(R"sql(
CREATE TABLE IF NOT EXISTS conversations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_user_id INTEGER NOT NULL REFERENCES users(id),
  type TEXT NOT NULL CHECK (type IN ('single', 'group')),
  name TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS conversations_by_owner ON conversations(owner_user_id, type, id);
CREATE TABLE IF NOT EXISTS conversation_members (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (conversation_id, user_id)
);
CREATE INDEX IF NOT EXISTS conversation_members_by_user ON conversation_members(user_id);
)sql");
}

// Gives JSON null when the conversation does not exist. Members without an avatar are passed over
// and take no place: if the first has none, the second to fifth may fill the four.
json conversationView(OperationContext& c, std::int64_t id) {
  const auto row = c.server.db.queryOne("SELECT id, owner_user_id, type, name FROM conversations WHERE id = ?", {id});
  if (!row) return nullptr;
  json avatars = json::array();
  for (const auto& member : c.server.db.query(
           "SELECT u.avatar_url FROM conversation_members m JOIN users u ON u.id = m.user_id "
           "WHERE m.conversation_id = ? AND u.avatar_url IS NOT NULL AND u.avatar_url != '' ORDER BY m.rowid LIMIT ?",
           {id, static_cast<std::int64_t>(kAvatarsShown)})) {
    avatars.push_back(member.text(0));
  }
  const auto name = row->optionalText(3);
  return {{"id", row->integer(0)},
          {"owner_user_id", row->integer(1)},
          {"type", row->text(2)},
          {"name", name ? json(*name) : json(nullptr)},
          {"avatar_urls", avatars}};
}

// The one-to-one conversation of exactly these two users, when there is one.
std::optional<std::int64_t> singleBetween(Database& db, std::int64_t a, std::int64_t b) {
  // Asks only that both are members, in either order; that nobody else is comes from the create
  // route, which writes type 'single' for two unnamed members only.
  const auto row = db.queryOne(
      "SELECT c.id FROM conversations c WHERE c.type = 'single' "
      "AND EXISTS (SELECT 1 FROM conversation_members WHERE conversation_id = c.id AND user_id = ?) "
      "AND EXISTS (SELECT 1 FROM conversation_members WHERE conversation_id = c.id AND user_id = ?) LIMIT 1",
      {a, b});
  if (!row) return std::nullopt;
  return row->integer(0);
}

}  // namespace

void ConversationOperations::addTo(ApiRouter& router) {
  router.add("createConversation", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    const auto ids = Params::integers(c.params, "user_ids");
    if (!ids || ids->empty()) return ApiReply::badParameter("\"user_ids\" lists the conversation's users");
    // The set drops repeated ids and sorts the rest, so caller 7 sending [7, 7] is left alone in
    // it and refused below.
    std::set<std::int64_t> members(ids->begin(), ids->end());
    members.insert(c.user());
    if (members.size() < 2) return ApiReply::badParameter("a conversation needs another user");
    if (members.size() > kMaxMembers) return ApiReply::badParameter("a conversation holds at most 200 users");
    for (std::int64_t id : members) {
      if (!c.server.users.find(id)) return ApiReply::notFound("user " + std::to_string(id));
    }
    std::optional<std::string> name = Params::text(c.params, "name");
    if (name) {
      *name = Params::trimmed(*name);
      // A name of spaces only counts as none, so two users with such a name still get their
      // one-to-one conversation.
      if (name->empty()) name.reset();
      if (name && Params::characters(*name) > kMaxNameCharacters) {
        return ApiReply::badParameter("a group name has at most 40 characters");
      }
    }
    // Users 3 and 9 without a name are a pair; with the name "Trip" they are a group, and a new
    // one each time.
    const bool group = members.size() > 2 || name.has_value();
    if (group) {
      // Nobody is put into a group by a user they block.
      for (std::int64_t id : members) {
        if (id != c.user() && c.server.follows.isBlocking(id, c.user())) {
          return ApiReply::forbidden("user " + std::to_string(id) + " does not take your messages and cannot be added");
        }
      }
      // Every group made counts, dissolved or not: a counter of the user's hour kept apart
      // from the groups themselves.
      const RateLimit hourly{ChatOperations::kGroupsPerHour, kGroupWindowMs};
      if (RateCounters(c.server.db).take("groups_made", std::to_string(c.user()), hourly, 1, c.nowMs) < 1) {
        return ApiReply::error(429, "too_many_groups",
                               "at most " + std::to_string(ChatOperations::kGroupsPerHour) + " groups an hour; try later");
      }
      // The room work it causes: every member set in the group's room.
      ApiReply refusal = ApiReply::ok(json::object());
      // The starting value of `refusal` is not sent: it is returned only when the call gives false
      // and has filled it. A group of 5 takes 5 from the hour's room work.
      if (!ChatOperations::takeRoomWork(c, static_cast<std::int64_t>(members.size()), &refusal)) return refusal;
    }
    if (!group) {
      // The set holds exactly two sorted ids here: for caller 9 with user 3 the first is the
      // other, for caller 3 with user 9 the last is.
      const std::int64_t other = *members.begin() == c.user() ? *members.rbegin() : *members.begin();
      if (auto existing = singleBetween(c.server.db, c.user(), other)) {
        return ApiReply::ok({{"conversation", conversationView(c, *existing)}});
      }
    }
    c.server.db.run("INSERT INTO conversations (owner_user_id, type, name, created_ms) VALUES (?, ?, ?, ?)",
                      {c.user(), std::string(group ? "group" : "single"),
                       name ? SqlValue(*name) : SqlValue(std::monostate{}), c.nowMs});
    // Read before the member rows go in, since each insert replaces the last id.
    const std::int64_t id = c.server.db.lastInsertId();
    // The creator first, so the group's first avatar is theirs.
    c.server.db.run("INSERT INTO conversation_members (conversation_id, user_id) VALUES (?, ?)", {id, c.user()});
    for (std::int64_t member : members) {
      // The creator's row is already there; a second would break the primary key.
      if (member == c.user()) continue;
      c.server.db.run("INSERT INTO conversation_members (conversation_id, user_id) VALUES (?, ?)", {id, member});
    }
    if (group) {
      // The group's room, with exactly these members, before anyone is told of it: every
      // member signed in now (the creator's other devices too) enters the new room when told
      // (the others at their next sign-in, with the groups the server lists).
      ChatOperations::queueRoom(c, id, std::vector<std::int64_t>(members.begin(), members.end()));
    }
    c.server.log.info(kLog, "user " + std::to_string(c.user()) + " created conversation " + std::to_string(id));
    return ApiReply::ok({{"conversation", conversationView(c, id)}});
  });

  router.add("getConversationsCreatedByMe", Access::signedIn, [](OperationContext& c) {
    ensureTables(c.server.db);
    static const ListOrder order({{"id", true}});
    // Pairs the caller started are owned by them too, so the type is needed to keep them out of
    // the list.
    const IdPage page = order.read(c.server.db, "id", "FROM conversations WHERE owner_user_id = ? AND type = 'group'",
                                   {c.user()}, PageStart::of(c));
    json conversations = json::array();
    for (const auto id : page.ids) conversations.push_back(conversationView(c, id));
    return ApiReply::page({{"conversations", conversations}}, nextPagePath(c, page.next));
  });
}

}  // namespace kwlserver
