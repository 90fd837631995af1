#pragma once
// A live room: the activity poll (comments and likes after the poller's cursor, with the
// next poll time set here), comments (plain and paid), likes, and the price of a paid
// comment.
namespace kwlserver {

class ApiRouter;

class RoomOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
