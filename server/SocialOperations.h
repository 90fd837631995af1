#pragma once
// The profile card's actions beyond following: a room administrator banning an account,
// and the address-book upload, which keeps only the phone numbers (for finding friends) of
// the user's last upload. A banned account cannot sign in, and its sessions may still read
// (the heartbeat says "is_blacklisted") but not act toward others: the operations markActing
// names answer it 403 "account_banned"; its broadcasts stop at the ban. Numbers new to a
// user's list count against "contact_numbers_per_day", so the upload cannot look up who owns
// numbers in bulk. A group's members are the chat's (ChatOperations.h), agents and
// their broadcasters the agents' operations (AgentOperations.h).
namespace kwlserver {

class ApiRouter;

class SocialOperations {
 public:
  static void addTo(ApiRouter& router);
  // Marks the operations a banned account may not call; after every operation is added.
  static void markActing(ApiRouter& router);
};

}  // namespace kwlserver
