#pragma once
// The server's operations of the wallet (gold-bar packages and orders, experience points,
// received likes, Tai-note balance, cash-out, likes exchange), of gifts (sponsor products,
// gifts sent to a broadcast), of votes in a live room, and of binding social-network
// accounts. Unlike the reactive feature calls they take blocks and send through the API
// client's signed block POST: the session key, the headers, the signature and the 401
// rule (a 401 signs out and calls no block) apply. Success receives the decoded reply,
// whose "data" the caller reads; failure the error. An absent block is not called.
//
// Fields marked "omitted when absent" are left out of the body for a missing or null
// value. The guarded calls (bulk gifts, starting a vote, cash-out, likes exchange) send
// nothing without their essential arguments and call the failure block, later on the main
// queue, with a local error of kind `encoding` whose message names what is missing.
//
// Each returns the request in flight (nullptr when nothing was sent); it may be ignored.
// Threads: main queue only; blocks run there.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Value.h"

namespace net {
class Cancellable;
}

class KWLNetworkingManagerWallet {
 public:
  using Success = KWLNetworkingManager::Success;
  using Failure = KWLNetworkingManager::Failure;
  using Request = std::shared_ptr<net::Cancellable>;

  // Gold bars.
  static Request barProductsListSuccess(Success success, Failure failure);
  // "channel" and "bar_product_id", each omitted when absent; the reply's data holds the charge.
  static Request purchaseGoldBarWithChannel(const std::optional<std::string>& channel,
                                            const foundation::Value& goldBarPackageID, Success success,
                                            Failure failure);

  // Balances.
  static Request myExpInfoSuccess(Success success, Failure failure);
  static Request myReceivedLikesSuccess(Success success, Failure failure);
  static Request myTaiNotesSuccess(Success success, Failure failure);
  static Request myGeneratedRevenuesSuccess(Success success, Failure failure);

  // Cash-out to WeChat ("wechat_app_id" is the running variant's WeChat app identifier).
  static Request readCashoutSuccess(Success success, Failure failure);
  // Guarded: the amount must be present and not null.
  static Request cashoutWithNumber(const foundation::Value& amount, Success success, Failure failure);
  // Guarded: the number of likes must be present and not null.
  static Request exchangeLikes(const foundation::Value& likes, Success success, Failure failure);

  // Gifts. The catalogue for a broadcaster ("user_id", null when absent).
  static Request sponsorProductsWithBroadcastUserID(std::optional<std::int64_t> userID, Success success,
                                                    Failure failure);
  // Guarded: a non-empty gift list and a broadcast identifier. "note" only when a non-empty
  // text is given, "vote_option_id" only when given.
  static Request bulkSponsorGiftList(const foundation::Value& giftList, std::optional<std::int64_t> broadcastID,
                                     std::optional<std::int64_t> voteOptionID, const std::optional<std::string>& note,
                                     Success success, Failure failure);
  // One gift; both fields omitted when absent.
  static Request sponsorGift(const foundation::Value& sponsorProductID, std::optional<std::int64_t> broadcastID,
                             Success success, Failure failure);

  // Votes. Guarded: a duration and an option list; "broadcast_id" only when given.
  static Request startVoteWithBroadcastID(std::optional<std::int64_t> broadcastID,
                                          const foundation::Value& voteDuration, const foundation::Value& voteOptions,
                                          Success success, Failure failure);
  static Request readVoteSuccess(Success success, Failure failure);

  // Bindings. Every entry of the OAuth parameters, then "site" set to the account name when
  // one is given (replacing the caller's "site").
  static Request bindAccountWithAuthName(const std::optional<std::string>& authName,
                                         const foundation::Value& params, Success success, Failure failure);
  // "site", omitted when absent.
  static Request unbindAccountWithAuthName(const std::optional<std::string>& authName, Success success,
                                           Failure failure);

  // Any path and parameters; the failure block also learns the request.
  static Request purchaseRequestWithPath(std::string_view path, const foundation::Value& parameters, Success success,
                                         std::function<void(const KWLRequestOperation&, const net::HttpError&)> failure);
};
