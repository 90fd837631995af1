#pragma once
// Video certificates: the upload of the recorded MP4 ("updateVideoCertificate", multipart
// with one part "file"), stored as a verification file and then waiting for review; the
// certificate and the texts to read as the account bindings show them.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace kwlserver {

class ApiRouter;
struct ServerContext;

class VideoCertificateOperations {
 public:
  static void addTo(ApiRouter& router);

  // "video_certificate" of the bindings ({"status": "unapproved"} before an upload).
  static nlohmann::json certificateView(ServerContext& server, std::int64_t userId);
  // "video_certificate_extra": the instruction, the texts to read and the length limits.
  static nlohmann::json certificateExtra();
  // The development command's change of the review state.
  static bool setStatus(ServerContext& server, std::int64_t userId, const std::string& status, std::string* error);
  // An MP4 or QuickTime file: an "ftyp" box first.
  static bool isMp4(const std::string& bytes);
};

}  // namespace kwlserver
