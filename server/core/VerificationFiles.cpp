/*
 * Keeps uploaded files in a private folder on disk and answers HTTP requests for the pictures
 * among them. store() makes a random name and writes the bytes, url() turns that name into an
 * address, and the first route in mount() maps the address back to the file through path().
 * Certificate photos take a second way: their address carries a keyed hash, which the second route
 * computes again before answering. record() belongs after the file is written: it saves the
 * database row that names the file, or calls the caller's undo so that no file stays behind
 * without a row.
 */
#include "server/core/VerificationFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include <mutex>

#include "server/core/Database.h"
#include "server/core/OperationContext.h"
#include "server/core/Secrets.h"
#include "server/core/ServerContext.h"

namespace kwlserver {

namespace {
// Counted in bytes, while a name shows two hex digits for each, so the dot must stand at index 32.
constexpr std::size_t kNameBytes = 16;

// A name this class makes: 32 lower-case hex digits, a dot and a known extension.
bool isStoredName(const std::string& name) {
  // A name without a dot gives npos, which also differs from 32 and is refused. As nothing but hex
  // digits may precede the dot and the rest must equal a known extension, no slash or ".." can get
  // into a path built from the name.
  const auto dot = name.find('.');
  if (dot != kNameBytes * 2) return false;
  for (std::size_t i = 0; i < dot; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string extension = name.substr(dot + 1);
  return extension == "jpeg" || extension == "mp4";
}
// Binds the address to one user and one photo: the signature made for "7/front" does not fit
// "7/back" or user 8. Both certificatePhotoUrl() and the route in mount() call this, so a change
// to the joined text ends the addresses already given out.
std::string photoSignature(const std::string& key, const std::string& user, const std::string& photo) {
  return Secrets::hash(key + "/" + user + "/" + photo);
}
}  // namespace

std::string VerificationFiles::certificatePhotoUrl(const ServerContext& server, std::int64_t userId,
                                                   const std::string& photo) {
  const std::string user = std::to_string(userId);
  return server.publicOrigin + "/uploads/certificates/" + user + "-" + photoSignature(server.certificateKey, user, photo) + "/" + photo +
         ".jpeg";
}

bool VerificationFiles::isJpeg(const std::string& bytes) {
  // The three bytes tested are the start-of-image marker FF D8 and the FF that begins the next
  // marker. The rest of the picture is not decoded.
  return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

bool VerificationFiles::writePrivateFile(const std::string& path, const std::string& bytes) {
  // The temporary file sits beside the target, because rename() replaces a file in one step only
  // within one file system. A reader of the final path therefore sees the old content or the
  // complete new one.
  const std::string temporary = path + ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  // write() may take fewer bytes than asked, so the loop goes on from where it stopped. An error
  // leaves `written` short, which makes `ok` false below.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The bytes must reach the disk before the rename gives them their final name; otherwise a crash
  // could leave that name on an incomplete file.
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

ApiReply VerificationFiles::record(ServerContext& server, const std::string& operation, std::int64_t user,
                                   std::int64_t nowMs, const std::function<ApiReply(OperationContext&)>& write,
                                   const std::function<void()>& undo) {
  const nlohmann::json params = nlohmann::json::object();
  try {
    std::lock_guard lock(server.db.mutex());
    // `c` refers to the empty `params` above, so `write` finds no request parameters here and must
    // bring what it needs in its captures.
    OperationContext c{server, operation, params, user, nowMs, {}, 1, nullptr, std::nullopt, {}, {}};
    Database::Transaction transaction(server.db);
    ApiReply reply = write(c);
    if (reply.status >= 200 && reply.status < 300) {
      transaction.commit();
    } else {
      // The lock is still held when undo runs here. In the catch block below, unwinding has
      // already ended the transaction and released the lock. A commit that throws gets there too,
      // so its files are also removed.
      undo();
    }
    return reply;
  } catch (...) {
    undo();
    throw;
  }
}

std::string VerificationFiles::path(const std::string& uploadDir, const std::string& name) {
  if (uploadDir.empty() || !isStoredName(name)) return {};
  return uploadDir + "/files/" + name;
}

std::optional<std::string> VerificationFiles::store(ServerContext& server, const std::string& bytes,
                                                    const std::string& extension) {
  if (server.uploadDir.empty()) return std::nullopt;
  const std::string folder = server.uploadDir + "/files";
  std::error_code ec;
  // An error in `ec` is not examined here: if the folder could not be made, opening the file in it
  // fails and store() answers none.
  std::filesystem::create_directories(folder, ec);
  ::chmod(server.uploadDir.c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  // `extension` comes without its dot and must be one isStoredName() knows, since path() gives an
  // empty path for others.
  const std::string name = Secrets::randomHex(kNameBytes) + "." + extension;
  if (!writePrivateFile(path(server.uploadDir, name), bytes)) return std::nullopt;
  return name;
}

void VerificationFiles::remove(ServerContext& server, const std::string& name) {
  const std::string p = path(server.uploadDir, name);
  if (!p.empty()) ::unlink(p.c_str());
}

std::string VerificationFiles::url(const ServerContext& server, const std::string& name) {
  return server.publicOrigin + "/uploads/" + name;
}

void VerificationFiles::mount(httplib::Server& http, std::string uploadDir, std::string certificateKey) {
  // The handler keeps its own copy of `uploadDir`, as it runs long after mount() has returned. The
  // pattern admits .jpeg names only, so a stored mp4 has no address here.
  http.Get(R"(/uploads/([0-9a-f]{32}\.jpeg))", [uploadDir](const httplib::Request& request, httplib::Response& response) {
    const std::string p = path(uploadDir, request.matches[1]);
    std::ifstream in(p, std::ios::binary);
    if (p.empty() || !in) {
      response.status = 404;
      return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    response.set_content(bytes.str(), "image/jpeg");
  });
  http.Get(R"(/uploads/certificates/(\d{1,18})-([0-9a-f]{64})/(front|back|handhold)\.jpeg)",
           [uploadDir, certificateKey](const httplib::Request& request, httplib::Response& response) {
             const std::string user = request.matches[1], signature = request.matches[2], photo = request.matches[3];
             // Certificate photos lie in a folder for the user, for example
             // <uploadDir>/7/front.jpeg, and not under "files/". The pattern limits the user to
             // digits and the photo to three words, so the request cannot name another path.
             std::ifstream in(uploadDir + "/" + user + "/" + photo + ".jpeg", std::ios::binary);
             if (uploadDir.empty() || signature != photoSignature(certificateKey, user, photo) || !in) {
               response.status = 404;
               return;
             }
             std::ostringstream bytes;
             bytes << in.rdbuf();
             response.set_content(bytes.str(), "image/jpeg");
           });
}

}  // namespace kwlserver
