#pragma once
// The messaging accounts of the local back end, kept so that no messaging password is
// stored anywhere in clear:
// - a user's password is derived from a key of the back end (HMAC-SHA-256 of the user's
//   name), so the same password is handed out in every signed-in reply and nothing needs to
//   remember it;
// - Prosody checks sign-ins against SCRAM-SHA-256 records (salt, iteration count, stored
//   key, server key) that this class writes into Prosody's own account store
//   (<data>/<host>/accounts/<user>.dat, read by mod_auth_internal_hashed). A copy of those
//   records does not give the password.
// The key lives in <folder>/credentials.key, readable by this user only; a new key (first
// start, or the file lost) drops every record, so the passwords derived from the old one stop
// working.
// A shut account (lock) keeps a record that no password opens, marked as such, so its
// password stops signing in while the account still exists for the messaging server (texts
// to it are kept); it stays shut, whoever asks for its password, until unlock. Any thread.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace chat {

struct ScramRecord {
  std::string salt;
  int iterationCount = 0;
  std::string storedKeyHex;
  std::string serverKeyHex;
};

class ChatAccounts {
 public:
  // `folder`: where the key lives; `dataPath`: Prosody's data_path; `host`: the messaging
  // domain.
  ChatAccounts(std::string folder, std::string dataPath, std::string host);

  // Reads or makes the key and prepares the account folder; false, with `error`, on failure.
  bool open(std::string* error);
  // The user's password, with their record written when missing; nullopt when the key is
  // not open, the account is shut or the record cannot be written.
  std::optional<std::string> password(const std::string& user);
  // Replaces the user's record with a locked one (left as it is when already locked); false
  // when it cannot be written.
  bool lock(const std::string& user);
  // Writes the user's real record over a locked one (nothing when it is not locked); false
  // when it cannot be written.
  bool unlock(const std::string& user);
  // The users whose record is locked (reads the first line of every record).
  std::vector<std::string> lockedUsers() const;
  // Writes a record for a password chosen by the caller (the back end's own account).
  bool store(const std::string& user, const std::string& password);

  // SCRAM-SHA-256 of a password under a salt (the salt's text is the salt's bytes).
  static ScramRecord scramSha256(const std::string& password, const std::string& salt, int iterations);
  // The file name Prosody's file store gives a name: every character other than a letter or
  // a digit as %xx.
  static std::string storeEncoded(const std::string& name);
  std::string recordPath(const std::string& user) const;

 private:
  bool writeRecord(const std::string& user, const std::string& password);
  bool isLocked(const std::string& user) const;
  std::string passwordOf(const std::string& user) const;

  std::string folder_;
  std::string dataPath_;
  std::string host_;
  std::string key_;
  std::mutex mutex_;
  std::unordered_set<std::string> written_;
};

}  // namespace chat
