#pragma once
// Users and the social-network accounts they signed in with. Callers hold the database's
// lock (one operation at a time).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ListPage.h"

namespace kwlserver {

class Database;

struct UserRecord {
  std::int64_t id = 0;
  std::string username;
  std::string bio;
  std::optional<std::string> slug;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> externalLink;
  std::optional<std::string> callingCode;
  std::optional<std::string> lineNumber;
  std::optional<std::string> preferredLanguage;
  bool noDisturbAtNight = false;
  std::int64_t bars = 0;          // gold-bar balance
  std::int64_t stationNotes = 0;  // earned from gifts
  std::int64_t likeReceived = 0;
  std::int64_t createdMs = 0;
};

class UserStore {
 public:
  explicit UserStore(Database& db) : db_(db) {}

  std::optional<UserRecord> find(std::int64_t id);
  std::optional<std::int64_t> findByPhone(const std::string& callingCode, const std::string& lineNumber);
  std::optional<std::int64_t> findBySocial(const std::string& site, const std::string& uid);
  // A new user holding `initialBars` free bars (entered in the balance ledger).
  std::int64_t create(const std::string& username, std::int64_t initialBars, std::int64_t nowMs);
  void linkSocial(const std::string& site, const std::string& uid, std::int64_t userId);
  // The social networks ("wechat", ...) the user signed in with.
  std::vector<std::string> socialSites(std::int64_t userId);

  // A new name stamps the time of the change, unless it is the first name the user chooses
  // over the one the account was made with (saving the same name again changes nothing).
  void setUsername(std::int64_t id, const std::string& value, std::int64_t nowMs);
  // When the user last changed a chosen name; nullopt when that never happened.
  std::optional<std::int64_t> usernameChangedMs(std::int64_t id);
  void setBio(std::int64_t id, const std::string& value);
  void setSlug(std::int64_t id, const std::string& value);
  void setAvatarUrl(std::int64_t id, const std::string& value);
  void setExternalLink(std::int64_t id, const std::string& value);
  void setPreferredLanguage(std::int64_t id, const std::string& value);
  void setNoDisturbAtNight(std::int64_t id, bool value);
  void setPhone(std::int64_t id, const std::string& callingCode, const std::string& lineNumber);
  void setLocation(std::int64_t id, double latitude, double longitude, std::int64_t nowMs);
  void addLikesReceived(std::int64_t id, std::int64_t count);

  // Users whose name contains `text` (case-insensitive for ASCII), newest first.
  // Users whose name or slug contains `text`, case- and width-insensitively (UserSearchIndex).
  IdPage search(const std::string& text, const PageStart& start);
  // Brings the user's row of the search index up to date.
  void reindexSearch(std::int64_t id);
  // All users but `except`, newest first.
  std::vector<std::int64_t> newest(std::int64_t except, int limit, int offset);
  // Users ordered by likes received, most first.
  std::vector<std::int64_t> mostLiked(int limit, int offset);
  // A page of the users created from `sinceMs` to `untilMs`, most likes received first. Read
  // from an index of each day's joiners in this order (a page from each day merged), so its
  // cost grows with the days and the page, not with the users.
  IdPage mostLikedSince(std::int64_t sinceMs, std::int64_t untilMs, const PageStart& start);

 private:
  Database& db_;
};

}  // namespace kwlserver
