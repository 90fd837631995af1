#pragma once
// What room administrators do to a live room besides stopping it: warn its broadcaster.
// The warning reaches everyone in the room through the activity poll as a
// "warn_broadcast" comment that carries how long the notice shows.
//
// And what a broadcaster does to a viewer: "muteUser" {"user_id", optional "broadcast_id"
// (then one of the caller's own broadcasts)} keeps that user from commenting in the caller's
// rooms for 24 hours; the user still watches and still follows. The mute ends by itself.
#include <cstdint>

namespace kwlserver {

class ApiRouter;

class RoomAdminOperations {
 public:
  static constexpr int kWarningSeconds = 30;
  static constexpr std::int64_t kMuteMs = 24LL * 3600 * 1000;
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
