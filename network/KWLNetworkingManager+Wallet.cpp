/*
 * Turns wallet, gift, vote and account-binding calls into a fixed server path plus a JSON body,
 * and passes both to KWLNetworkingManager's block POST. A method here decides only which fields
 * the body holds; the client adds the session key, picks the origin and applies the 401 rule. The
 * calls that must not go out without an argument test it first and leave through refuse(), which
 * sends nothing. No state is kept here, so the calls may be made in any order.
 */
#include "network/KWLNetworkingManager+Wallet.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLAppKey.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

using foundation::Value;
using Self = KWLNetworkingManagerWallet;

namespace {

constexpr const char* kComponent = "KWLNetworkingManagerWallet";

// A null `parameters` is enough for calls without arguments: the client starts from an empty
// object and adds the stored session key, so a dictionary is still posted.
Self::Request send(std::string_view path, const Value& parameters, Self::Success success, Self::Failure failure) {
  return KWLNetworkingManager::postRequestWithPath(path, parameters, std::move(success), std::move(failure));
}

// The variant of the block POST that hands the blocks the request too; these calls pass
// on only the reply or the error.
Self::Request sendWithOperation(std::string_view path, const Value& parameters, Self::Success success,
                                Self::Failure failure) {
  return KWLNetworkingManager::postRequestWithPathWithOperation(
      path, parameters,
      [success](const Value& reply, const KWLRequestOperation&) {
        // The wrapping lambda is never empty, so the client's own test for an empty block passes;
        // the caller's block has to be tested here, because calling an empty std::function throws.
        if (success) success(reply);
      },
      [failure](const net::HttpError& error, const KWLRequestOperation&) {
        if (failure) failure(error);
      });
}

// A guarded call that refuses: nothing is sent, the failure block hears why, later.
Self::Request refuse(std::string_view path, std::string reason, Self::Failure failure) {
  foundation::logInfo(kComponent, std::string(path) + " not sent: " + reason);
  if (failure) {
    // Queued rather than called at once, so the caller has already received nullptr when its
    // failure block runs, the same order as for a request that was sent. The reason is captured by
    // copy because it must outlive this call.
    foundation::mainQueue().async([failure, reason] {
      net::HttpError error;
      // With no response attached, this kind makes KWLNetworkingManager::errorMessage() say that
      // the action is unavailable instead of advising the user to check the network.
      error.kind = net::HttpErrorKind::encoding;
      error.message = reason;
      failure(error);
    });
  }
  return nullptr;
}

// Only null and a discarded value (what nlohmann::json gives for a failed parse without
// exceptions) count as absent. Zero, false, "" and [] are present, so an amount of 0 passes the
// guard and is sent.
bool absent(const Value& v) { return v.is_null() || v.is_discarded(); }

void putUnlessAbsent(Value& body, const char* key, const Value& value) {
  if (!absent(value)) body[key] = value;
}

// Without a key this is JSON null, and the cash-out bodies still carry "wechat_app_id" with that
// null instead of dropping the field.
Value wechatAppID() {
  auto key = KWLAppKey::wechatAppKey();
  return key ? Value(*key) : Value();
}

}  // namespace

Self::Request Self::barProductsListSuccess(Success success, Failure failure) {
  return send("/api/v4/getBarProducts", nullptr, std::move(success), std::move(failure));
}

Self::Request Self::purchaseGoldBarWithChannel(const std::optional<std::string>& channel,
                                               const Value& goldBarPackageID, Success success, Failure failure) {
  Value body = Value::object();
  // Only nullopt leaves the field out; an empty text is sent as "".
  if (channel) body["channel"] = *channel;
  putUnlessAbsent(body, "bar_product_id", goldBarPackageID);
  return send("/api/v4/purchaseBars", body, std::move(success), std::move(failure));
}

Self::Request Self::myExpInfoSuccess(Success success, Failure failure) {
  return sendWithOperation("/api/v4/getMyExperiencePoints", nullptr, std::move(success), std::move(failure));
}

Self::Request Self::myReceivedLikesSuccess(Success success, Failure failure) {
  return send("/api/v4/getMyReceivedLikes", nullptr, std::move(success), std::move(failure));
}

Self::Request Self::myTaiNotesSuccess(Success success, Failure failure) {
  return send("/api/v4/getMyStationNotes", nullptr, std::move(success), std::move(failure));
}

Self::Request Self::myGeneratedRevenuesSuccess(Success success, Failure failure) {
  return send("/api/v4/getMyGeneratedRevenues", nullptr, std::move(success), std::move(failure));
}

Self::Request Self::readCashoutSuccess(Success success, Failure failure) {
  return send("/api/v4/readCashout", Value{{"wechat_app_id", wechatAppID()}}, std::move(success),
              std::move(failure));
}

Self::Request Self::cashoutWithNumber(const Value& amount, Success success, Failure failure) {
  constexpr const char* path = "/api/v4/cashoutRevenue";
  // With a null amount the call ends here: refuse() logs the path and reason, and the client is
  // not reached.
  if (absent(amount)) return refuse(path, "no amount to cash out", std::move(failure));
  return send(path, Value{{"amount", amount}, {"wechat_app_id", wechatAppID()}}, std::move(success),
              std::move(failure));
}

Self::Request Self::exchangeLikes(const Value& likes, Success success, Failure failure) {
  constexpr const char* path = "/api/v4/exchangeLikes";
  if (absent(likes)) return refuse(path, "no number of likes to exchange", std::move(failure));
  // nlohmann::json reads a list of pairs that each begin with a text as an object, so likes of 50
  // give {"n_likes": 50} and not a nested array.
  return send(path, Value{{"n_likes", likes}}, std::move(success), std::move(failure));
}

Self::Request Self::sponsorProductsWithBroadcastUserID(std::optional<std::int64_t> userID, Success success,
                                                       Failure failure) {
  return send("/api/v4/getSponsorProducts", Value{{"user_id", userID ? Value(*userID) : Value()}},
              std::move(success), std::move(failure));
}

Self::Request Self::bulkSponsorGiftList(const Value& giftList, std::optional<std::int64_t> broadcastID,
                                        std::optional<std::int64_t> voteOptionID,
                                        const std::optional<std::string>& note, Success success, Failure failure) {
  constexpr const char* path = "/api/v4/bulkSponsorBroadcast";
  // The array test comes first so that null, an object or a plain number is refused like an empty
  // list.
  if (!giftList.is_array() || giftList.empty()) return refuse(path, "no gifts to send", std::move(failure));
  if (!broadcastID) return refuse(path, "no broadcast to send the gifts to", std::move(failure));
  Value body{{"broadcast_id", *broadcastID}, {"sponsor_products", giftList}};
  // An empty note is treated like a missing one, so the server gets either a real text or no
  // "note" field.
  if (note && !note->empty()) body["note"] = *note;
  if (voteOptionID) body["vote_option_id"] = *voteOptionID;
  return sendWithOperation(path, body, std::move(success), std::move(failure));
}

Self::Request Self::sponsorGift(const Value& sponsorProductID, std::optional<std::int64_t> broadcastID,
                                Success success, Failure failure) {
  // Starts as an object because both fields are optional; with neither given, the client still
  // receives a dictionary and posts it.
  Value body = Value::object();
  putUnlessAbsent(body, "sponsor_product_id", sponsorProductID);
  if (broadcastID) body["broadcast_id"] = *broadcastID;
  return send("/api/v4/sponsorBroadcast", body, std::move(success), std::move(failure));
}

Self::Request Self::startVoteWithBroadcastID(std::optional<std::int64_t> broadcastID, const Value& voteDuration,
                                             const Value& voteOptions, Success success, Failure failure) {
  constexpr const char* path = "/api/v4/startVoteInBroadcast";
  // The checks run in order and the first one that fails gives the message: with both arguments
  // missing, only the duration is named.
  if (absent(voteDuration)) return refuse(path, "no vote duration", std::move(failure));
  if (absent(voteOptions)) return refuse(path, "no vote options", std::move(failure));
  Value body{{"duration", voteDuration}, {"vote_option_names", voteOptions}};
  if (broadcastID) body["broadcast_id"] = *broadcastID;
  return send(path, body, std::move(success), std::move(failure));
}

Self::Request Self::readVoteSuccess(Success success, Failure failure) {
  return send("/api/v4/prepareVote", nullptr, std::move(success), std::move(failure));
}

Self::Request Self::bindAccountWithAuthName(const std::optional<std::string>& authName, const Value& params,
                                            Success success, Failure failure) {
  // Anything but an object is replaced by an empty one, so the client's "parameters are not a
  // dictionary" refusal cannot occur for this call. Working on a copy lets "site" be set
  // afterwards, which is what makes `authName` win over an entry in `params`.
  Value body = params.is_object() ? params : Value::object();
  if (authName) body["site"] = *authName;
  return send("/api/v4/bindOauth", body, std::move(success), std::move(failure));
}

Self::Request Self::unbindAccountWithAuthName(const std::optional<std::string>& authName, Success success,
                                              Failure failure) {
  Value body = Value::object();
  if (authName) body["site"] = *authName;
  return send("/api/v4/unbindOauth", body, std::move(success), std::move(failure));
}

Self::Request Self::purchaseRequestWithPath(
    std::string_view path, const Value& parameters, Success success,
    std::function<void(const KWLRequestOperation&, const net::HttpError&)> failure) {
  return KWLNetworkingManager::postRequestWithPathWithOperation(
      path, parameters,
      [success](const Value& reply, const KWLRequestOperation&) {
        if (success) success(reply);
      },
      [failure](const net::HttpError& error, const KWLRequestOperation& operation) {
        // The arguments change places: the client reports (error, operation), this method's
        // callers expect (operation, error).
        if (failure) failure(operation, error);
      });
}
