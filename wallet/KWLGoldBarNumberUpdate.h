#pragma once
// The news of a new gold-bar balance: the wallet screen posts it after a successful
// purchase with the user's new total, and the gift screens take their available balance
// from it. The total travels in the user info under "n_bars". Main queue.
#include <cstdint>
#include <optional>

#include "platform/foundation/NotificationCenter.h"

inline constexpr const char* KWLPropertyGoldBarNumberUpdateNotification = "KWLPropertyGoldBarNumberUpdateNotification";

class KWLGoldBarNumberUpdate {
 public:
  // Posts the new total on `center`.
  static void post(std::int64_t totalBars,
                   foundation::NotificationCenter& center = foundation::NotificationCenter::defaultCenter());
  // The total of a notification; nothing when it carries none (such a notification is ignored).
  static std::optional<std::int64_t> totalOf(const foundation::Notification& note);
};
