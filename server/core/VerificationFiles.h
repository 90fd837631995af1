#pragma once
// The files users upload for verification (VIP pictures, video certificates): stored under
// the upload folder's "files/" with random names (mode 0600, written through a temporary
// file), and the stored JPEG pictures served over HTTP at "/uploads/<name>" so that the
// client's image loader can show them. A name is 128 random bits, so a URL is known only
// to the reply that carried it; nothing else lists the folder. Files are written and
// flushed to disk without the database's lock (an operation's afterUnlock), and the record
// that names them is then kept in a short transaction of its own (record()). Any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/core/ApiReply.h"

namespace httplib {
class Server;
}

namespace kwlserver {

struct ServerContext;
struct OperationContext;

class VerificationFiles {
 public:
  // Stores the bytes under a new name ending in `extension` ("jpeg", "mp4"); none when
  // the upload folder is missing or the file cannot be written.
  static std::optional<std::string> store(ServerContext& server, const std::string& bytes,
                                          const std::string& extension);
  static void remove(ServerContext& server, const std::string& name);
  // The public address of a stored picture.
  static std::string url(const ServerContext& server, const std::string& name);
  // The stored file's path; empty for a name this class did not make.
  static std::string path(const std::string& uploadDir, const std::string& name);
  // The public address of a user's stored real-name photo ("front", "back", "handhold"):
  // signed with the server's certificate key (kept in its data folder), so only a reply of
  // this server names it, and it stays good across restarts.
  static std::string certificatePhotoUrl(const ServerContext& server, std::int64_t userId, const std::string& photo);
  // GET /uploads/<name>.jpeg answers the stored picture, and a signed certificate photo
  // address its photo, checked with `certificateKey` (404 for anything else).
  static void mount(httplib::Server& http, std::string uploadDir, std::string certificateKey);

  // Writes `bytes` to `path` (mode 0600) through a temporary file in the same folder that is
  // removed whatever happens.
  static bool writePrivateFile(const std::string& path, const std::string& bytes);
  // Runs `write` as the router runs an operation, for `user` of `operation`: under the
  // database's lock, in one transaction, committed when it answers 2xx. `undo` (removing the
  // files the record would have named) runs when it is not, or when it throws, before the
  // failure goes on. Called without the database's lock.
  static ApiReply record(ServerContext& server, const std::string& operation, std::int64_t user, std::int64_t nowMs,
                         const std::function<ApiReply(OperationContext&)>& write, const std::function<void()>& undo);
  static bool isJpeg(const std::string& bytes);
};

}  // namespace kwlserver
