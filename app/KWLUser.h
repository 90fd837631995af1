#pragma once
// A user as the server sends it. This holds only the fields the session store reads
// (identity, name, bio, avatar address); the model layer completes the class in place
// with the rest of the server's fields and its key table. Main queue.
#include <cstdint>
#include <optional>
#include <string>

class KWLUser {
 public:
  KWLUser() = default;
  virtual ~KWLUser() = default;

  const std::optional<std::int64_t>& userID() const { return userID_; }
  void setUserID(std::optional<std::int64_t> v) { userID_ = v; }
  const std::optional<std::string>& userName() const { return userName_; }
  void setUserName(std::optional<std::string> v) { userName_ = std::move(v); }
  const std::optional<std::string>& bio() const { return bio_; }
  void setBio(std::optional<std::string> v) { bio_ = std::move(v); }
  // The avatar image's address on the image service.
  const std::optional<std::string>& avatarURL() const { return avatarURL_; }
  void setAvatarURL(std::optional<std::string> v) { avatarURL_ = std::move(v); }

 private:
  std::optional<std::int64_t> userID_;
  std::optional<std::string> userName_;
  std::optional<std::string> bio_;
  std::optional<std::string> avatarURL_;
};
