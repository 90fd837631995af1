#pragma once
// The server's own secret, kept in the data folder ("server.key": 64 hexadecimal digits,
// readable by this user only, made on the first start and read on every later one), and the
// keys derived from it, one per use. What is sealed or signed with them (list positions in
// next-page paths, real-name picture addresses) stays good across restarts. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace kwlserver {

class ServerKey {
 public:
  // The key kept at `path`, made there when the file is missing; none with `error` when the
  // file cannot be written or holds something that is not a key (it is never replaced).
  static std::optional<ServerKey> loadOrMake(const std::string& path, std::string* error);
  // A key of this process alone, for a server without a data folder.
  static ServerKey random();

  // 32 bytes for one use, named by `purpose`: HMAC-SHA256(secret, purpose).
  std::string derive(std::string_view purpose) const;

 private:
  explicit ServerKey(std::string secret) : secret_(std::move(secret)) {}
  std::string secret_;  // 32 bytes
};

}  // namespace kwlserver
