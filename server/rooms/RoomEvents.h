#pragma once
// Room events the server makes itself: the notice shown when a viewer enters a room (a
// "fixed_position_notify" comment that slides in for a second and holds for two), at most
// once a minute per viewer and room. Callers hold the database's lock.
#include <cstdint>

namespace kwlserver {

struct ServerContext;
struct BroadcastRecord;

class RoomEvents {
 public:
  static constexpr std::int64_t kEnterNoticeGapMs = 60'000;
  static void userEntered(ServerContext& server, const BroadcastRecord& broadcast, std::int64_t userId,
                          std::int64_t nowMs);
};

}  // namespace kwlserver
