#pragma once
// Votes in a live room: two or more named options, each counting the gold bars of the gifts
// sent for it, open until their end time. Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwlserver {

class Database;

struct VoteOptionRecord {
  std::int64_t id = 0;
  std::int64_t voteId = 0;
  std::string name;
  std::int64_t orderNo = 0;
  std::int64_t bars = 0;
};

struct VoteRecord {
  std::int64_t id = 0;
  std::int64_t broadcastId = 0;
  std::int64_t userId = 0;
  std::int64_t startedMs = 0;
  std::int64_t endsMs = 0;
  std::vector<VoteOptionRecord> options;  // in order
};

class VoteStore {
 public:
  explicit VoteStore(Database& db) : db_(db) {}

  std::int64_t create(std::int64_t broadcastId, std::int64_t userId, std::int64_t nowMs, std::int64_t endsMs,
                      const std::vector<std::string>& optionNames);
  // The broadcast's newest vote.
  std::optional<VoteRecord> latestOf(std::int64_t broadcastId);
  std::optional<VoteOptionRecord> option(std::int64_t optionId);
  std::optional<VoteRecord> vote(std::int64_t voteId);
  void addBars(std::int64_t optionId, std::int64_t bars);

 private:
  Database& db_;
};

}  // namespace kwlserver
