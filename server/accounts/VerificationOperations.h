#pragma once
// Real-name verification: checking a name and credential before the photos
// ("validateCertificate"), the submission with its three JPEG photos ("updateCertificate",
// multipart), and the certificate as the account-bindings reply shows it. The photos are
// personal data: they are written (mode 0600) under the data folder's "certificates/<user>/"
// and nothing of a submission but the user's number is ever logged.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace kwlserver {

class ApiRouter;
struct ServerContext;

class VerificationOperations {
 public:
  static void addTo(ApiRouter& router);

  // "certificate" of the bindings reply ({"status": "unapproved"} before a submission).
  static nlohmann::json certificateView(ServerContext& server, std::int64_t userId);
  // "certificate_extra": the credential types the form offers.
  static nlohmann::json certificateExtra();
  // The development command's change of a user's review state; false with `error` when
  // the state is not one of the four or the user has submitted nothing.
  static bool setRealNameStatus(ServerContext& server, std::int64_t userId, const std::string& status,
                                std::string* error);
};

}  // namespace kwlserver
