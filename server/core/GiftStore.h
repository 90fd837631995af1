#pragma once
// The gift catalogue (sponsor products) and the record of gifts sent in rooms, with the
// sponsor rankings read from it. Balances are the wallet's (WalletStore). Callers hold the
// database's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kwlserver {

class Database;

struct SponsorProduct {
  std::int64_t id = 0;
  std::string description;
  std::string shortDescription;
  std::string fullDescription;
  std::int64_t bars = 0;  // price of one
  std::int64_t maxCount = 0;
  std::string url;
  std::string sound;
  std::string animationCode;
  double animationDuration = 0;
  double postAnimationDuration = 0;
  std::string type = "normal";  // "user": a custom gift given with a note
  bool invalid = false;           // listed but cannot be given at present
};

struct GiftRecord {
  std::int64_t broadcastId = 0;
  std::int64_t senderId = 0;
  std::int64_t receiverId = 0;
  std::int64_t productId = 0;
  std::int64_t count = 0;
  std::int64_t bars = 0;  // total paid
  std::optional<std::int64_t> voteOptionId;
  std::string note;
};

class GiftStore {
 public:
  explicit GiftStore(Database& db) : db_(db) {}

  std::vector<SponsorProduct> products();
  std::optional<SponsorProduct> product(std::int64_t id);
  void record(const GiftRecord& gift, std::int64_t nowMs);

  // Senders to `receiver` by bars given, most first; since `sinceMs` when given.
  std::vector<std::int64_t> topSponsors(std::int64_t receiver, std::optional<std::int64_t> sinceMs, int limit,
                                        int offset);
  // Users by bars given (sponsoring) or received (sponsored), most first.
  std::vector<std::int64_t> mostSponsoring(int limit, int offset);
  std::vector<std::int64_t> mostSponsored(int limit, int offset);
  std::int64_t barsGivenBy(std::int64_t user);
  std::int64_t barsReceivedBy(std::int64_t user);
  std::int64_t barsReceivedIn(std::int64_t broadcastId);
  std::int64_t sponsorCount(std::int64_t receiver);

 private:
  Database& db_;
};

}  // namespace kwlserver
