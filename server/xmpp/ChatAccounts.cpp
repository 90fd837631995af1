/*
 * Keeps the messaging server's account records, one file per user, holding SCRAM keys instead of
 * passwords. A user's password is derived from one secret key and the user's name, so it can be
 * handed out again without being stored. open() loads or makes that key and must come first;
 * password() then writes a missing record on demand, while lock() and unlock() swap a record's
 * keys. mutex_ guards key_, written_ and the writing of records; written_ remembers users whose
 * record needs no further look.
 */
#include "server/xmpp/ChatAccounts.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "server/xmpp/ProsodyConfig.h"

namespace chat {

namespace {

constexpr int kIterations = 4096;
// The first line of a locked record (a Lua comment, which the messaging server skips).
constexpr std::string_view kLockedMark = "-- locked: no password opens this record\n";

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string hex(const unsigned char* bytes, std::size_t length) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string randomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  // An empty result means the random source failed; callers test for it before they write
  // anything.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return {};
  return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string hmacSha256(const std::string& key, const std::string& text) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), out, &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

// Writes `text` to `path` for this user only, whole or not at all.
bool writePrivately(const std::string& path, const std::string& text) {
  // In the same folder, so the rename replaces the record in one step and a reader meets the old
  // or the new text. The name is fixed, so two writers of one path must not overlap; the callers
  // hold mutex_.
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The bytes reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  const bool ok = done == text.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

ChatAccounts::ChatAccounts(std::string folder, std::string dataPath, std::string host)
    : folder_(std::move(folder)), dataPath_(std::move(dataPath)), host_(std::move(host)) {}

// Letters and digits stay, any other byte becomes % and two hex digits: "a-b" gives "a%2db". A
// slash turns into %2f, so a name stays a single file name.
std::string ChatAccounts::storeEncoded(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02x", c);
      out += buf;
    }
  }
  return out;
}

std::string ChatAccounts::recordPath(const std::string& user) const {
  return dataPath_ + "/" + storeEncoded(host_) + "/accounts/" + storeEncoded(user) + ".dat";
}

// The salt goes in as its text, hex digits undecoded, and the record carries that same text. Only
// the hash of the client key is kept, which lets a proof be checked without the password.
ScramRecord ChatAccounts::scramSha256(const std::string& password, const std::string& salt, int iterations) {
  unsigned char salted[SHA256_DIGEST_LENGTH];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                    EVP_sha256(), sizeof salted, salted);
  const std::string key(reinterpret_cast<const char*>(salted), sizeof salted);
  const std::string clientKey = hmacSha256(key, "Client Key");
  const std::string serverKey = hmacSha256(key, "Server Key");
  unsigned char stored[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(clientKey.data()), clientKey.size(), stored);
  ScramRecord r;
  r.salt = salt;
  r.iterationCount = iterations;
  r.storedKeyHex = hex(stored, sizeof stored);
  r.serverKeyHex = hex(reinterpret_cast<const unsigned char*>(serverKey.data()), serverKey.size());
  return r;
}

bool ChatAccounts::open(std::string* error) {
  std::lock_guard guard(mutex_);
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path accounts = fs::path(recordPath("x")).parent_path();
  fs::create_directories(accounts, ec);
  if (ec) return fail(error, "chat: cannot create " + accounts.string() + ": " + ec.message());
  const std::string keyPath = folder_ + "/credentials.key";
  {
    std::ifstream in(keyPath);
    std::getline(in, key_);
  }
  // 32 random bytes make 64 hex digits; a first line of another length counts as no key.
  if (key_.size() != 64) {
    key_ = randomHex(32);
    if (key_.empty() || !writePrivately(keyPath, key_ + "\n")) return fail(error, "chat: cannot write " + keyPath);
    // Records made under another key would keep passwords that are no longer handed out.
    for (const auto& entry : fs::directory_iterator(accounts, ec)) fs::remove(entry.path(), ec);
  }
  // The records may have just been removed, so none counts as looked at.
  written_.clear();
  return true;
}

bool ChatAccounts::store(const std::string& user, const std::string& password) {
  std::lock_guard guard(mutex_);
  return writeRecord(user, password);
}

namespace {
std::string recordText(const ScramRecord& r, std::string_view mark = {}) {
  std::ostringstream text;
  text << mark << "return {\n"
       << "\t[\"iteration_count\"] = " << r.iterationCount << ";\n"
       << "\t[\"salt\"] = " << luaQuoted(r.salt) << ";\n"
       << "\t[\"server_key\"] = " << luaQuoted(r.serverKeyHex) << ";\n"
       << "\t[\"stored_key\"] = " << luaQuoted(r.storedKeyHex) << ";\n"
       << "};\n";
  return text.str();
}
}  // namespace

// Callers hold mutex_. Each write draws a fresh salt, so the same password gives different keys; a
// failed draw leaves the old record in place.
bool ChatAccounts::writeRecord(const std::string& user, const std::string& password) {
  const ScramRecord r = scramSha256(password, randomHex(16), kIterations);
  if (r.salt.empty()) return false;
  return writePrivately(recordPath(user), recordText(r));
}

bool ChatAccounts::isLocked(const std::string& user) const {
  std::ifstream in(recordPath(user), std::ios::binary);
  std::string head(kLockedMark.size(), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A missing or shorter file yields fewer bytes than the mark and counts as not locked.
  return in.gcount() == static_cast<std::streamsize>(head.size()) && head == kLockedMark;
}

bool ChatAccounts::lock(const std::string& user) {
  std::lock_guard guard(mutex_);
  if (key_.empty() || user.empty()) return false;
  // Before the record is touched, because password() answers for users in written_ without reading
  // the file, and would go on handing out the password of a locked one.
  written_.erase(user);
  if (isLocked(user)) return true;
  // Keys drawn at random, not derived from any password: no proof and no password matches
  // them.
  ScramRecord r;
  r.salt = randomHex(16);
  r.iterationCount = kIterations;
  r.storedKeyHex = randomHex(SHA256_DIGEST_LENGTH);
  r.serverKeyHex = randomHex(SHA256_DIGEST_LENGTH);
  if (r.salt.empty() || r.storedKeyHex.empty() || r.serverKeyHex.empty()) return false;
  return writePrivately(recordPath(user), recordText(r, kLockedMark));
}

std::string ChatAccounts::passwordOf(const std::string& user) const {
  // The same key and user give the same password each time, the first 16 of the 32 bytes as 32 hex
  // digits. Changing this text would change every password while the existing records keep the old
  // keys.
  const std::string mac = hmacSha256(key_, "messaging password\n" + user);
  return hex(reinterpret_cast<const unsigned char*>(mac.data()), 16);
}

std::optional<std::string> ChatAccounts::password(const std::string& user) {
  std::lock_guard guard(mutex_);
  if (key_.empty() || user.empty()) return std::nullopt;
  const std::string password = passwordOf(user);
  if (written_.count(user)) return password;
  // An existing record is checked for the lock only, not compared with the password; a missing one
  // is made now.
  if (std::filesystem::exists(recordPath(user))) {
    if (isLocked(user)) return std::nullopt;
  } else if (!writeRecord(user, password)) {
    return std::nullopt;
  }
  written_.insert(user);
  return password;
}

bool ChatAccounts::unlock(const std::string& user) {
  std::lock_guard guard(mutex_);
  if (key_.empty() || user.empty()) return false;
  // A user without a record also passes here; password() makes the record when first asked.
  if (!isLocked(user)) return true;
  // The new record carries no mark, which is what lifts the lock.
  if (!writeRecord(user, passwordOf(user))) return false;
  written_.insert(user);
  return true;
}

std::vector<std::string> ChatAccounts::lockedUsers() const {
  // Without the lock, so that handing out passwords does not wait for the whole folder: a
  // record is replaced whole (renamed into place), and the paths never change.
  std::vector<std::string> users;
  const std::filesystem::path accounts = std::filesystem::path(recordPath("x")).parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(accounts, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".dat") != 0) continue;
    // Users are named by their ids, which the store keeps as they are.
    const std::string user = file.substr(0, file.size() - 4);
    // Only plain names pass: "a%2db" would encode to "a%252db" and is skipped.
    if (storeEncoded(user) == user && isLocked(user)) users.push_back(user);
  }
  return users;
}

}  // namespace chat
