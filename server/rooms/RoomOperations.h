#pragma once
// A live room: the activity poll (comments and likes after the poller's cursor, with the
// next poll time set here), comments (plain and paid), likes, and the price of a paid
// comment. A user's comments, like requests and the heart rows these store are bounded a
// minute (429 beyond), so that no one fills a room's rows, or the rows every view reads.
namespace kwlserver {

class ApiRouter;

class RoomOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
