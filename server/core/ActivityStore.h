#pragma once
// A live room's activity: comments (text, paid, gift lines) and likes, in one ordered
// sequence per broadcast, so that a poll can ask for everything after the last item it saw.
// Totals that views read often are kept as the items are written, so that reading them costs
// the same however many items a room or a broadcaster gathered: each broadcast's count of
// comments (broadcasts.n_comments) and each broadcaster's likes received from others per UTC
// day (like_days).
// Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwlserver {

class Database;

enum class ActivityKind { unknown = 0, comment, like };

struct ActivityRecord {
  std::int64_t id = 0;
  std::int64_t broadcastId = 0;
  std::int64_t userId = 0;
  ActivityKind kind = ActivityKind::unknown;
  std::string type;   // comment type text ("text", "charge", "sponsor_broadcast", ...)
  std::string body;
  std::string extra;  // JSON object text, "" for none
  std::int64_t colorNo = 0;
  std::int64_t createdMs = 0;
};

class ActivityStore {
 public:
  explicit ActivityStore(Database& db) : db_(db) {}

  std::int64_t addComment(std::int64_t broadcastId, std::int64_t userId, const std::string& type,
                          const std::string& body, const std::string& extraJson, std::int64_t nowMs);
  // A heart that stands for `nLikes` likes (the rank boards sum them).
  void addLike(std::int64_t broadcastId, std::int64_t userId, std::int64_t colorNo, std::int64_t nowMs,
               std::int64_t nLikes = 1);
  // Adds `nLikes` from another user to the broadcaster's total of the UTC day of `nowMs`.
  void addReceivedLikes(std::int64_t broadcasterId, std::int64_t nLikes, std::int64_t nowMs);
  // The likes the broadcaster received from others on the UTC days that begin in [fromMs, toMs).
  std::int64_t receivedLikes(std::int64_t broadcasterId, std::int64_t fromMs, std::int64_t toMs);
  std::optional<ActivityRecord> find(std::int64_t id);

  // Items after `afterId`, oldest first, at most `limit`.
  std::vector<ActivityRecord> after(std::int64_t broadcastId, std::int64_t afterId, int limit);
  // The newest `limit` comments, oldest first.
  std::vector<ActivityRecord> latestComments(std::int64_t broadcastId, int limit);
  // The identifier of the newest item, 0 when there is none.
  std::int64_t lastId(std::int64_t broadcastId);
  // Comments people made (the server's enter notices are not counted).
  std::int64_t commentCount(std::int64_t broadcastId);

 private:
  Database& db_;
};

}  // namespace kwlserver
