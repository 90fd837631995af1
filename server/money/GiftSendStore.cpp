/*
 * Looks up and records gift-send replies in gift_sends, keyed by sender and request identifier
 * together, so the same identifier from two senders means two separate rows; the reply text is
 * kept unparsed.
 */
#include "server/money/GiftSendStore.h"

#include "server/core/Database.h"

namespace kwlserver {

std::optional<std::string> GiftSendStore::reply(std::int64_t sender, const std::string& requestId) {
  auto row = db_.queryOne("SELECT reply FROM gift_sends WHERE sender_id = ? AND request_id = ?", {sender, requestId});
  if (!row) return std::nullopt;
  return row->text(0);
}

void GiftSendStore::remember(std::int64_t sender, const std::string& requestId, const std::string& replyJson,
                             std::int64_t nowMs) {
  db_.run("INSERT INTO gift_sends (sender_id, request_id, reply, created_ms) VALUES (?, ?, ?, ?)",
          {sender, requestId, replyJson, nowMs});
}

}  // namespace kwlserver
