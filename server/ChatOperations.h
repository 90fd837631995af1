#pragma once
// Chat beyond creating a conversation: the caller's groups, a one-to-one text relayed
// through the messaging server with the sender's and receiver's cards filled in here, a
// group's details and members, and the owner's changes (rename, add, remove, dissolve),
// each kept in step with the group's room. Only members read a group or its members;
// only the owner renames, adds, removes or dissolves; the owner cannot leave (they
// dissolve). The server's own messages go out as the system address: "fetch_group"
// tells members to read the group again.
namespace kwlserver {

class ApiRouter;

class ChatOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
