#pragma once
// Votes in a live room: the durations a broadcaster may choose and starting a vote. Viewers
// vote with gifts (GiftOperations); every broadcast reply carries the vote's standing.
namespace kwlserver {

class ApiRouter;

class VoteOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
