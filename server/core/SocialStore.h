#pragma once
// What the profile card's actions keep beyond the follow graph: accounts banned by room
// administrators and the phone numbers they held when banned, who is an agent and a
// broadcaster's relation to one (read from the agents' tables), and the phone numbers of
// each user's last address-book upload (numbers only: the names stay on the phone).
// Callers hold the database's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kwlserver {

class Database;

struct AgencyRelation {
  std::int64_t broadcasterId = 0;
  std::int64_t agentId = 0;
  std::string status;  // "invited" or "accepted"
  double revenueRatio = 0;
};

class SocialStore {
 public:
  explicit SocialStore(Database& db) : db_(db) {}

  // Bans the account and keeps the number it holds, which then stays banned wherever it goes.
  void banAccount(std::int64_t userId, std::int64_t byUserId, std::optional<std::int64_t> broadcastId,
                  std::int64_t nowMs);
  bool isAccountBanned(std::int64_t userId);
  // Whether a banned account held this number (calling code, national number) at its ban.
  bool isNumberBanned(const std::string& callingCode, const std::string& lineNumber);

  bool isAgent(std::int64_t userId);
  // False when the user does not exist.
  bool setAgent(std::int64_t userId, bool agent, std::int64_t nowMs);
  // The broadcaster's relation to an agent: the accepted one, else the latest invitation.
  // The relations themselves are the agents' operations' (AgentOperations.h).
  std::optional<AgencyRelation> relationOf(std::int64_t broadcasterId);

  // Takes `gone` out of the user's uploaded numbers and puts `added` in ((calling code,
  // national number) pairs); the numbers that stay keep their rows.
  void changeContacts(std::int64_t userId, const std::vector<std::pair<std::string, std::string>>& gone,
                      const std::vector<std::pair<std::string, std::string>>& added, std::int64_t nowMs);
  std::int64_t contactCount(std::int64_t userId);
  // Users whose signed-in phone number is among the user's uploaded numbers.
  std::vector<std::int64_t> contactFriends(std::int64_t userId, int limit);

 private:
  Database& db_;
};

}  // namespace kwlserver
