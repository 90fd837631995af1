/*
 * Registers the API calls with which agents gather and manage a team of broadcasters, and with
 * which broadcasters answer, look up or leave an agent. The current state of each agent and
 * broadcaster pair is one row of agency_relations, whose status moves between invited, accepted,
 * declined and relieved. When an accepted relation ends, a copy goes to agency_ended_relations, so
 * a later invitation of the same pair does not erase that period. Earnings are not stored with a
 * relation but summed from the note entries of its time span whenever it is shown.
 */
#include "server/money/AgentOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ApiReply.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// The gift notes a broadcaster earned from the relation's start until its end (now for a
// relation that has not ended).
std::int64_t relationNotes(Database& db, std::int64_t broadcaster, std::int64_t sinceMs,
                           std::optional<std::int64_t> untilMs) {
  // The span includes its start and excludes its end, so an entry made at the very moment one
  // relation ends and the next begins counts once, for the later one. SUM over no rows is NULL,
  // which COALESCE turns into 0.
  return db.queryInteger("SELECT COALESCE(SUM(delta), 0) FROM station_note_entries WHERE user_id = ? AND channel = "
                         "'gift' AND created_ms >= ? AND created_ms < ?",
                         {broadcaster, sinceMs, untilMs.value_or(std::numeric_limits<std::int64_t>::max())});
}

json relationView(Database& db, const SqlRow& row) {
  // agent_id, broadcaster_id, status, revenue_ratio, created_ms, ended_ms
  const std::int64_t notes = relationNotes(db, row.integer(1), row.integer(4), row.optionalInteger(5));
  // The share is a whole percentage and the division drops the remainder: 250 notes at 30 give 75,
  // and 99 notes at 50 give 49.
  return {{"agent_user_id", row.integer(0)},
          {"broadcaster_user_id", row.integer(1)},
          {"status", row.text(2)},
          {"revenue_ratio", row.integer(3)},
          {"station_notes", notes},
          {"revenue", notes * row.integer(3) / 100}};
}

// relationView reads these by position, so the order must not change here alone. The query over
// agency_ended_relations spells out the same order, with a literal in the place of the status.
constexpr const char* kColumns = "agent_id, broadcaster_id, status, revenue_ratio, created_ms, ended_ms";

// Shows the broadcaster's side of the row, as seen by the caller; readMyAgent builds the agent's
// side in the same shape.
json memberView(OperationContext& c, const SqlRow& row) {
  json user = ReplyViews::user(c.server, row.integer(1), c.user());
  user["agency_relation"] = relationView(c.server.db, row);
  return user;
}

// Ends the accepted relations matching `where` (over agency_relations, with `params`), each
// kept as a former member's record; answers how many ended.
std::int64_t endRelation(Database& db, const std::string& where, std::vector<SqlValue> params, std::int64_t nowMs) {
  // The time placeholders stand before those of `where`, one in the INSERT and two in the UPDATE.
  // With params {7, 42} at time 1000 the statements get {1000, 7, 42} and {1000, 1000, 7, 42}.
  std::vector<SqlValue> copy = params;
  copy.insert(copy.begin(), nowMs);
  // The copy has to come before the UPDATE, after which the rows are no longer 'accepted' and
  // nothing would match. `where` becomes part of the SQL text, so callers pass fixed conditions
  // and bind the values through `params`; a condition with OR would need its own parentheses,
  // because AND is appended.
  db.run("INSERT INTO agency_ended_relations (agent_id, broadcaster_id, revenue_ratio, created_ms, ended_ms) SELECT "
         "agent_id, broadcaster_id, revenue_ratio, created_ms, ? FROM agency_relations WHERE " +
             where + " AND status = 'accepted'",
         copy);
  params.insert(params.begin(), {nowMs, nowMs});
  return db.run("UPDATE agency_relations SET status = 'relieved', updated_ms = ?, ended_ms = ? WHERE " + where +
                    " AND status = 'accepted'",
                params);
}

// Asked only when inviting. The calls on an existing team go by the caller's rows in
// agency_relations instead.
bool isAgent(Database& db, std::int64_t user) {
  return db.queryInteger("SELECT is_agent FROM users WHERE id = ?", {user}) != 0;
}

}  // namespace

// The handlers take one side of the relation from c.user() and at most the other side from
// "user_id", so a caller reaches only relations they belong to.
void AgentOperations::addTo(ApiRouter& router) {
  router.add("getMyBroadcasters", Access::signedIn, [](OperationContext& c) {
    auto& db = c.server.db;
    std::vector<json> accepted, relieved;
    std::int64_t total = 0;
    // Former members last ended first; the team is ranked below by the notes earned in it.
    for (const auto& row : db.query(std::string("SELECT ") + kColumns +
                                        " FROM agency_relations WHERE agent_id = ? AND status = 'accepted' ORDER BY "
                                        "broadcaster_id",
                                    {c.user()})) {
      // Each member costs a sum query of its own besides the user view, so the work grows with the
      // size of the team, former members included.
      json member = memberView(c, row);
      // The total covers the present team only; notes of ended relations are not added. It is read
      // before `member` is moved from.
      total += member["agency_relation"]["station_notes"].get<std::int64_t>();
      accepted.push_back(std::move(member));
    }
    // Every ended relation, whatever became of the member since (invited again, refused,
    // back in the team under a new relation).
    for (const auto& row : db.query("SELECT agent_id, broadcaster_id, 'relieved', revenue_ratio, created_ms, ended_ms "
                                    "FROM agency_ended_relations WHERE agent_id = ? ORDER BY ended_ms DESC, "
                                    "broadcaster_id, id DESC",
                                    {c.user()})) {
      relieved.push_back(memberView(c, row));
    }
    auto notes = [](const json& member) { return member["agency_relation"]["station_notes"].get<std::int64_t>(); };
    // Being stable, the sort keeps the query's broadcaster_id order among equals: members 3, 5 and
    // 9 with 10, 40 and 10 notes come out as 5, 3, 9.
    std::stable_sort(accepted.begin(), accepted.end(),
                     [&](const json& a, const json& b) { return notes(a) > notes(b); });
    return ApiReply::ok({{"total_station_notes", total},
                         {"accepted_broadcasters", json(accepted)},
                         {"relieved_broadcasters", json(relieved)}});
  });

  router.add("inviteBroadcaster", Access::signedIn, [](OperationContext& c) {
    const auto who = Params::integer(c.params, "user_id");
    if (!who || *who == c.user()) return ApiReply::badParameter("\"user_id\" names another user");
    auto& db = c.server.db;
    if (!isAgent(db, c.user())) return ApiReply::forbidden("只有经纪人可以邀请主播");
    if (db.queryInteger("SELECT COUNT(*) FROM users WHERE id = ?", {*who}) == 0) return ApiReply::notFound("user");
    // A pair that already has a row goes back to 'invited', unless it is 'accepted': then nothing
    // changes and the call still answers ok. The old created_ms and revenue_ratio stay in the row;
    // accepting restarts the time but not the ratio.
    db.run("INSERT INTO agency_relations (agent_id, broadcaster_id, status, created_ms, updated_ms) VALUES (?, ?, "
           "'invited', ?, ?) ON CONFLICT (agent_id, broadcaster_id) DO UPDATE SET status = 'invited', updated_ms = "
           "excluded.updated_ms WHERE status != 'accepted'",
           {c.user(), *who, c.nowMs, c.nowMs});
    return ApiReply::ok(json::object());
  });

  router.add("readMyAgent", Access::signedIn, [](OperationContext& c) {
    auto& db = c.server.db;
    const auto agent = Params::integer(c.params, "user_id");
    // With an agent named, the relation is found whatever its status. Without one, an accepted
    // relation goes before any invitation, even a newer one, and among invitations the last
    // updated wins.
    std::optional<SqlRow> row =
        agent ? db.queryOne(std::string("SELECT ") + kColumns +
                                " FROM agency_relations WHERE agent_id = ? AND broadcaster_id = ?",
                            {*agent, c.user()})
              : db.queryOne(std::string("SELECT ") + kColumns +
                                " FROM agency_relations WHERE broadcaster_id = ? AND status IN ('accepted', 'invited') "
                                "ORDER BY status = 'accepted' DESC, updated_ms DESC LIMIT 1",
                            {c.user()});
    if (!row) return ApiReply::notFound("agency relation");
    json agentUser = ReplyViews::user(c.server, row->integer(0), c.user());
    agentUser["agency_relation"] = relationView(db, *row);
    return ApiReply::ok({{"agent_user", agentUser}, {"tip", "加入经纪团队后，经纪人可设置您的分成比例。"}});
  });

  // Makes the handler for one answer. The handler keeps its own copy of the pointer, which
  // outlives this function because the callers pass string literals.
  auto answer = [](const char* status) {
    return [status](OperationContext& c) {
      const auto agent = Params::integer(c.params, "user_id");
      if (!agent) return ApiReply::badParameter("\"user_id\" is required");
      auto& db = c.server.db;
      // A broadcaster has one agent at a time, so accepting is refused while another agent's
      // relation is accepted; declining skips this test. Accepting the same agent twice passes it
      // and ends in "no_invitation" below.
      if (std::string(status) == "accepted" &&
          db.queryInteger("SELECT COUNT(*) FROM agency_relations WHERE broadcaster_id = ? AND status = 'accepted' AND "
                          "agent_id != ?",
                          {c.user(), *agent}) > 0) {
        return ApiReply::error(400, "has_agent", "您已有经纪人");
      }
      // Read first, so that a call without an invitation is refused before it writes.
      if (!db.queryOne("SELECT 1 FROM agency_relations WHERE agent_id = ? AND broadcaster_id = ? AND status = 'invited'",
                       {*agent, c.user()})) {
        return ApiReply::error(400, "no_invitation", "邀请已失效");
      }
      // Accepting starts a new span: a pair together from 1000 to 5000 and again from 9000 counts
      // notes from 9000 here, while the first span stays in agency_ended_relations. The status is
      // tested again and the row count checked, in case the invitation changed after the read.
      if (db.run("UPDATE agency_relations SET status = ?, created_ms = ?, updated_ms = ?, ended_ms = NULL WHERE "
                 "agent_id = ? AND broadcaster_id = ? AND status = 'invited'",
                 {std::string(status), c.nowMs, c.nowMs, *agent, c.user()}) != 1) {
        return ApiReply::error(400, "no_invitation", "邀请已失效");
      }
      return ApiReply::ok(json::object());
    };
  };
  router.add("acceptInvitation", Access::signedIn, answer("accepted"));
  router.add("declineInvitation", Access::signedIn, answer("declined"));

  router.add("removeBroadcaster", Access::signedIn, [](OperationContext& c) {
    const auto who = Params::integer(c.params, "user_id");
    if (!who) return ApiReply::badParameter("\"user_id\" is required");
    if (endRelation(c.server.db, "agent_id = ? AND broadcaster_id = ?", {c.user(), *who}, c.nowMs) != 1) {
      return ApiReply::error(400, "not_a_member", "该主播不在您的团队中");
    }
    return ApiReply::ok(json::object());
  });

  router.add("leaveMyAgent", Access::signedIn, [](OperationContext& c) {
    // No agent needs naming, since acceptInvitation lets a broadcaster have only one. Open
    // invitations are not 'accepted' and stay as they are.
    if (endRelation(c.server.db, "broadcaster_id = ?", {c.user()}, c.nowMs) == 0) {
      return ApiReply::error(400, "no_agent", "您没有经纪人");
    }
    return ApiReply::ok(json::object());
  });

  router.add("updateAgencyRelation", Access::signedIn, [](OperationContext& c) {
    const auto who = Params::integer(c.params, "user_id");
    const auto ratio = Params::integer(c.params, "revenue_ratio");
    if (!who || !ratio || *ratio < 0 || *ratio > 100) {
      return ApiReply::badParameter("\"user_id\" and \"revenue_ratio\" (0 to 100) are required");
    }
    // The new ratio applies to the whole current relation, earlier notes included: 1000 notes
    // shown as 200 at 20 become 500 at 50. Ended relations keep the ratio copied when they ended.
    if (c.server.db.run("UPDATE agency_relations SET revenue_ratio = ?, updated_ms = ? WHERE agent_id = ? AND "
                        "broadcaster_id = ? AND status = 'accepted'",
                        {*ratio, c.nowMs, c.user(), *who}) != 1) {
      return ApiReply::error(400, "not_a_member", "该主播不在您的团队中");
    }
    return ApiReply::ok(json::object());
  });
}

}  // namespace kwlserver
