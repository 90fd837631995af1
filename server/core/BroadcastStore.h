#pragma once
// Broadcasts, their viewers and their publishing state. A broadcast is "created" until its
// owner starts it, then "live" until it is stopped; while live, `publishing` says whether
// a publisher is connected to the ingest (a live broadcast without one shows as offline).
// Each broadcast has one publishing credential, kept as its hash. Callers hold the
// database's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/ListPage.h"

namespace kwlserver {

class Database;

enum class BroadcastStatus { unknown = 0, created, live, stopped };

struct BroadcastRecord {
  std::int64_t id = 0;
  std::int64_t userId = 0;
  std::string title;
  std::string locationText;
  BroadcastStatus status = BroadcastStatus::unknown;
  bool publishing = false;
  std::int64_t likes = 0;
  std::int64_t createdMs = 0;
  std::optional<std::int64_t> startedMs;
  std::optional<std::int64_t> stoppedMs;
};

class BroadcastStore {
 public:
  // How long viewers' snapshot notices of a room are kept (forgetOldSnapshots).
  static constexpr std::int64_t kSnapshotsKeptMs = 2LL * 24 * 3600 * 1000;
  static constexpr std::int64_t kViewingsKept = 4;
  explicit BroadcastStore(Database& db) : db_(db) {}

  std::int64_t create(std::int64_t userId, const std::string& credentialHash, std::int64_t nowMs);
  std::optional<BroadcastRecord> find(std::int64_t id);
  // The user's newest broadcast that has not stopped, else the newest at all.
  std::optional<BroadcastRecord> currentOf(std::int64_t userId);
  std::optional<std::int64_t> liveBroadcastOf(std::int64_t userId);
  // Stops every broadcast of the user that has not stopped; returns their identifiers.
  std::vector<std::int64_t> stopAllOf(std::int64_t userId, std::int64_t nowMs);

  void setTitle(std::int64_t id, const std::string& title);
  void setLocation(std::int64_t id, const std::string& text, std::optional<double> latitude,
                   std::optional<double> longitude);
  // created -> live; a live broadcast stays live. False for a stopped one.
  bool start(std::int64_t id, std::int64_t nowMs);
  void ping(std::int64_t id, std::int64_t nowMs);
  void stop(std::int64_t id, std::int64_t nowMs);
  void addLikes(std::int64_t id, std::int64_t count);

  // The ingest asks whether a publisher may use the credential for the broadcast: only
  // the broadcast's own credential, only while it has not stopped and no other publisher
  // holds it. An accepted publish marks the broadcast as publishing.
  bool acceptPublish(std::int64_t id, const std::string& credentialHash);
  void publishDone(std::int64_t id);
  // The ingest's check in two steps, for a caller that answers before it writes: whether
  // the credential is the broadcast's own and it has not stopped (a read only; the ingest
  // itself keeps out a second publisher), then, once let in, the mark (not on a stopped one).
  bool publishCredentialMatches(std::int64_t id, const std::string& credentialHash);
  void markPublishing(std::int64_t id);
  // At start-up: no publisher can be connected to an ingest this process has not started
  // yet, so no broadcast is publishing (a previous run may have ended without being told).
  void allPublishersGone();

  // Live broadcasts, newest first; only those of `users` when given.
  std::vector<std::int64_t> live(int limit, int offset);
  std::vector<std::int64_t> liveOf(const std::vector<std::int64_t>& users, int limit, int offset);
  std::vector<std::int64_t> stoppedSince(std::int64_t sinceMs);
  // Stops live broadcasts that have had no publisher and no ping since `beforeMs`.
  std::vector<std::int64_t> stopIdle(std::int64_t beforeMs, std::int64_t nowMs);

  // Removes every snapshot notice older than kSnapshotsKeptMs.
  void forgetOldSnapshots(std::int64_t nowMs);
  void join(std::int64_t id, std::int64_t userId, std::int64_t nowMs);
  void leave(std::int64_t id, std::int64_t userId, std::int64_t nowMs);
  // Keeps the playback statistics (a JSON object's text) a viewer sent with the leave of a
  // viewing; of one viewer's viewings of a broadcast the last kViewingsKept are kept.
  void recordLeaveStatistics(std::int64_t id, std::int64_t userId, std::int64_t nowMs, const std::string& statistics);
  std::int64_t watchingCount(std::int64_t id);
  std::int64_t watchedCount(std::int64_t id);
  // A page of the current viewers, latest joined first.
  IdPage watching(std::int64_t id, const PageStart& start);
  std::int64_t countOf(std::int64_t userId);

 private:
  Database& db_;
};

}  // namespace kwlserver
