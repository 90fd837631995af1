/*
 * Packs the balance into a notification's user info and reads it back under the same key.
 */
#include "wallet/KWLGoldBarNumberUpdate.h"

#include "platform/foundation/Json.h"

void KWLGoldBarNumberUpdate::post(std::int64_t totalBars, foundation::NotificationCenter& center) {
  center.post(KWLPropertyGoldBarNumberUpdateNotification, nullptr, foundation::Value{{"n_bars", totalBars}});
}

std::optional<std::int64_t> KWLGoldBarNumberUpdate::totalOf(const foundation::Notification& note) {
  const foundation::Value* bars = foundation::find(note.userInfo(), "n_bars");
  // A missing or non-integer value gives nothing, so it cannot pass for a balance of 0.
  if (!bars || !foundation::isInteger(*bars)) return std::nullopt;
  return foundation::integerAt(note.userInfo(), "n_bars");
}
