#pragma once
// VIP verification: the user's application ("vipMe") and a new submission of the bio with
// one to three JPEG pictures ("updateVIP", multipart: "vip_id" when re-submitting, "bio",
// "credential_file1".."credential_file3"). Both answer the record as "vip" at the top level
// of the reply and in "data". The pictures are stored as verification files and shown
// through their URLs; a re-submission replaces the earlier pictures.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace kwlserver {

class ApiRouter;
struct ServerContext;

class VipOperations {
 public:
  static void addTo(ApiRouter& router);

  // "vip" of the replies and of the account bindings ({"status": "unapproved"} before an
  // application).
  static nlohmann::json vipView(ServerContext& server, std::int64_t userId);
  // The development command's change of the review state; false with `error` when the
  // state is unknown or the user has not applied.
  static bool setVipStatus(ServerContext& server, std::int64_t userId, const std::string& status, std::string* error);
};

}  // namespace kwlserver
