#pragma once
// Users: reading a user, the follow graph, the block list, search, friend suggestions and
// the rank and sponsor boards.
namespace kwlserver {

class ApiRouter;

class UserOperations {
 public:
  static void addTo(ApiRouter& router);
};

}  // namespace kwlserver
