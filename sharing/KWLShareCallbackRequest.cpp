/*
 * Builds the report of a finished share and posts it; the identifier is fixed in the constructor,
 * so body() and each send() repeat the same three fields.
 */
#include "sharing/KWLShareCallbackRequest.h"

#include "platform/foundation/Json.h"

#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpError.h"
#include "sharing/KWLShareRandom.h"

namespace {
constexpr const char* kLog = "KWLShareCallbackRequest";
}

std::optional<KWLShareCallbackRequest> KWLShareCallbackRequest::forShare(std::optional<std::int64_t> broadcastID,
                                                                         KWLShareType type) {
  // The target text decides whether a type is reported. Without one, or without a broadcast, no
  // request is made and no identifier is drawn.
  auto target = kwl_shareTargetForType(type);
  if (!target || !broadcastID) return std::nullopt;
  return KWLShareCallbackRequest(*broadcastID, std::move(*target));
}

KWLShareCallbackRequest::KWLShareCallbackRequest(std::int64_t broadcastID, std::string target)
    : broadcastID_(broadcastID), target_(std::move(target)), requestID_(kwl_randomOAuthState()) {}

foundation::Value KWLShareCallbackRequest::body() const {
  return foundation::Value{{"broadcast_id", broadcastID_}, {"target", target_}, {"request_id", requestID_}};
}

void KWLShareCallbackRequest::send() const {
  // The failure callback copies the number instead of holding this, because the request may be
  // destroyed before the answer arrives.
  const std::int64_t id = broadcastID_;
  KWLNetworkingManager::postRequestWithPath(
      kPath, body(), [](const foundation::Value&) {},
      [id](const net::HttpError&) { foundation::logInfo(kLog, "the share of broadcast " + std::to_string(id) + " was not recorded"); });
}
