#pragma once
// What room administrators do to a live room besides stopping it: warn its broadcaster.
// The warning reaches everyone in the room through the activity poll as a
// "warn_broadcast" comment that carries how long the notice shows.
namespace kwlserver {

class ApiRouter;

class RoomAdminOperations {
 public:
  static constexpr int kWarningSeconds = 30;
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
