#pragma once
// Gifts and the balance: the gift catalogue, sending gifts to a broadcast (paid from the
// sender's gold bars, credited to the broadcaster, shown in the room and, with a vote
// option, counted for that option) and the gold-bar packages.
namespace kwlserver {

class ApiRouter;

class GiftOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
