#pragma once
// One sending of chosen gifts to a broadcast ("/api/v4/bulkSponsorBroadcast"). Each sending
// gets a request identifier of its own when it is made; every attempt of it carries the same
// one, so a retry after a reply that never arrived is charged once by the server. An attempt
// that fails without a reply is tried once more by itself; a refusal (a reply with an
// error) is not retried. The body lists each package with a count above 0; the note is sent
// when not empty, the vote option when given. Main queue only; the blocks run there, each
// send calls exactly one of them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

class KWLGiftPackage;
namespace net {
class Cancellable;
struct HttpError;
}  // namespace net

class KWLGiftSendRequest {
 public:
  using Packages = std::map<std::string, std::shared_ptr<KWLGiftPackage>>;
  using Success = std::function<void(const foundation::Value& reply)>;
  using Failure = std::function<void(const net::HttpError& error)>;
  static constexpr int kAttemptsWithoutReply = 2;

  KWLGiftSendRequest(const Packages& packages, std::int64_t broadcastID, std::optional<std::int64_t> voteOptionID,
                     std::optional<std::string> note);
  // The packages in the order given.
  KWLGiftSendRequest(const std::vector<std::shared_ptr<KWLGiftPackage>>& packages, std::int64_t broadcastID,
                     std::optional<std::int64_t> voteOptionID, std::optional<std::string> note);

  // A fresh identifier: 32 hexadecimal digits from the system's random source.
  static std::string makeRequestID();
  const std::string& requestID() const { return requestID_; }
  // Nothing to send: no package with a count above 0.
  bool isEmpty() const { return gifts_.empty(); }
  foundation::Value body() const;

  // Sends (again) under the same identifier.
  void send(Success success, Failure failure);

 private:
  void add(const std::shared_ptr<KWLGiftPackage>& package);
  void attempt(int attemptsLeft, Success success, Failure failure);

  std::vector<std::pair<std::int64_t, std::int64_t>> gifts_;  // gift id, count
  std::int64_t broadcastID_;
  std::optional<std::int64_t> voteOptionID_;
  std::optional<std::string> note_;
  std::string requestID_;
  std::shared_ptr<net::Cancellable> inFlight_;
};
