#pragma once
// The profile card's actions beyond following: a room administrator banning an account.
// A banned account cannot sign in, and its sessions may still read
// (the heartbeat says "is_blacklisted") but not act toward others: the operations markActing
// names answer it 403 "account_banned", an administrator's powers included; its broadcasts
// stop at the ban and their streams end (publishers dropped, viewers let go), and the
// number it held then starts no new account (SocialStore.h). The address-book
// upload is ContactOperations.h's. A group's members are the chat's (ChatOperations.h), agents and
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
