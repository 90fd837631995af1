#pragma once
// The profile card's actions beyond following: a room administrator banning an account,
// and the address-book upload, which keeps only the phone numbers (for finding friends) of
// the user's last upload. A group's members are the chat's (ChatOperations.h), agents and
// their broadcasters the agents' operations (AgentOperations.h).
namespace kwlserver {

class ApiRouter;

class SocialOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
