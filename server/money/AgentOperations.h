#pragma once
// Agents and their teams. An agent (users.is_agent) invites a broadcaster; the broadcaster
// accepts (joining the team, at most one agent at a time) or declines; the agent sets the
// broadcaster's revenue split (0 to 100) and may relieve a member, and a member may leave.
// A relation is "invited", "accepted", "relieved" or "declined"; the station notes of a
// relation are the gift earnings of the broadcaster since the relation began.
namespace kwlserver {

class ApiRouter;

class AgentOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
