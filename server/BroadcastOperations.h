#pragma once
// Broadcasts: the broadcaster's life cycle (create with a publishing credential, update,
// start, ping, stop), reading, joining and leaving as a viewer, the live feeds, the
// viewer list and share reports.
namespace kwlserver {

class ApiRouter;

class BroadcastOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
