/*
 * Turns packages into id and count pairs at construction, together with a new request id, and
 * posts them as one body. From then on the request no longer reads the packages, so later changes
 * to their counts do not alter a retry. Each attempt gives its failure block a copy of the
 * request, through which the next attempt starts when no response came.
 */
#include "gifts/KWLGiftSendRequest.h"

#include <random>

#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftPackage.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpError.h"

namespace {

constexpr const char* kPath = "/api/v4/bulkSponsorBroadcast";

}  // namespace

std::string KWLGiftSendRequest::makeRequestID() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string id;
  id.reserve(32);
  for (int i = 0; i < 4; ++i) {
    std::uint32_t word = source();
    // Takes the lowest four bits first, so the word 0x1234abcd becomes "dcba4321"; four words of
    // eight digits fill the 32 reserved places.
    for (int d = 0; d < 8; ++d, word >>= 4) id.push_back(kDigits[word & 0xF]);
  }
  return id;
}

KWLGiftSendRequest::KWLGiftSendRequest(const Packages& packages, std::int64_t broadcastID,
                                       std::optional<std::int64_t> voteOptionID, std::optional<std::string> note)
    : broadcastID_(broadcastID),
      voteOptionID_(voteOptionID),
      note_(std::move(note)),
      requestID_(makeRequestID()) {
  // The map runs in string order of its keys, so gift "10" is listed before gift "9".
  for (const auto& [key, package] : packages) add(package);
}

KWLGiftSendRequest::KWLGiftSendRequest(const std::vector<std::shared_ptr<KWLGiftPackage>>& packages,
                                       std::int64_t broadcastID, std::optional<std::int64_t> voteOptionID,
                                       std::optional<std::string> note)
    : broadcastID_(broadcastID), voteOptionID_(voteOptionID), note_(std::move(note)), requestID_(makeRequestID()) {
  for (const auto& package : packages) add(package);
}

// A package without a gift identifier or without a count is not sent.
void KWLGiftSendRequest::add(const std::shared_ptr<KWLGiftPackage>& package) {
  if (!package || !package->gift() || !package->gift()->giftID() || package->gpCount() < 1) return;
  gifts_.emplace_back(*package->gift()->giftID(), package->gpCount());
}

foundation::Value KWLGiftSendRequest::body() const {
  foundation::Value list = foundation::Value::array();
  for (const auto& [id, count] : gifts_) list.push_back({{"sponsor_product_id", id}, {"n_sponsor_products", count}});
  foundation::Value body{{"broadcast_id", broadcastID_}, {"sponsor_products", list}, {"request_id", requestID_}};
  if (note_ && !note_->empty()) body["note"] = *note_;
  if (voteOptionID_) body["vote_option_id"] = *voteOptionID_;
  return body;
}

void KWLGiftSendRequest::send(Success success, Failure failure) {
  attempt(kAttemptsWithoutReply, std::move(success), std::move(failure));
}

void KWLGiftSendRequest::attempt(int attemptsLeft, Success success, Failure failure) {
  // The blocks hold the request's values, not the request: a send outlives whoever made it.
  auto again = std::make_shared<KWLGiftSendRequest>(*this);
  inFlight_ = KWLNetworkingManager::postRequestWithPath(
      kPath, body(),
      [success](const foundation::Value& reply) {
        if (success) success(reply);
      },
      [again, attemptsLeft, success, failure](const net::HttpError& error) {
        // The count includes the attempt just made: the first fails with 2 left and starts another
        // with 1, and a second failure without a response goes to the caller.
        if (!error.hasResponse() && attemptsLeft > 1) {
          again->attempt(attemptsLeft - 1, success, failure);
          return;
        }
        if (failure) failure(error);
      });
}
