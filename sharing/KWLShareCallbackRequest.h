#pragma once
// The report of one completed share of a broadcast to a social network
// ("/api/v4/shareBroadcastCallback" with broadcast_id, target and request_id). A report gets
// an identifier of its own when it is made, and every sending of it carries that identifier,
// so the server keeps one record per share however often the report arrives; a second share
// is a second report. The reply and any failure are ignored. Main queue only.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "sharing/KWLShareType.h"

class KWLShareCallbackRequest {
 public:
  static constexpr const char* kPath = "/api/v4/shareBroadcastCallback";

  // The report of a share of `type`; nullopt for a type that is not reported (followers,
  // Line, unknown) or without a broadcast identifier.
  static std::optional<KWLShareCallbackRequest> forShare(std::optional<std::int64_t> broadcastID, KWLShareType type);

  KWLShareCallbackRequest(std::int64_t broadcastID, std::string target);

  const std::string& requestID() const { return requestID_; }
  const std::string& target() const { return target_; }
  foundation::Value body() const;
  // Sends the report (again) under the same identifier.
  void send() const;

 private:
  std::int64_t broadcastID_;
  std::string target_;
  std::string requestID_;
};
