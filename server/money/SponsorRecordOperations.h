#pragma once
// The custom gifts (catalogue gifts of type "user", given with a note) that the signed-in
// user sent or received, newest first, a page at a time with the next page's path.
namespace kwlserver {

class ApiRouter;

class SponsorRecordOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
