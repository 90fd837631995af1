/*
 * Builds the record from a combo task, reading sender and gift separately so that either may be
 * absent.
 */
#include "gifts/KWLGiftListLine.h"

#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "platform/foundation/Json.h"

namespace {

template <class T>
foundation::Value orNull(const std::optional<T>& v) {
  // An empty optional becomes an explicit null, so the key stays in the record.
  return v ? foundation::Value(*v) : foundation::Value(nullptr);
}

}  // namespace

foundation::Value kwl_giftListLineRecord(const KWLGiftComboTask& task) {
  // Without a sender this stays an empty object, not null; product below does the same without a
  // gift.
  foundation::Value user = foundation::Value::object();
  if (const auto& s = task.giftSender()) {
    user = {{"id", orNull(s->userID())},
            {"username", orNull(s->userName())},
            {"avatar_url", orNull(s->avatarURL())},
            {"user_level", orNull(s->userLevel())}};
  }
  foundation::Value product = foundation::Value::object();
  std::string fullDescription;
  if (const auto& g = task.gift()) {
    fullDescription = g->giftFullDescription().value_or("");
    product = {{"description", orNull(g->giftDescription())},
               {"id", orNull(g->giftID())},
               {"n_bars", orNull(g->giftValueCount())},
               {"short_description", orNull(g->giftShortDescription())},
               {"full_description", orNull(g->giftFullDescription())},
               {"url", orNull(g->giftIconURL())}};
  }
  // A full description "Rose" with a combo count of 3 gives "Rose x3".
  return {{"body", fullDescription + " x" + std::to_string(task.comboCount())},
          {"type", "sponsor_broadcast_clicent"},
          {"user", user},
          {"time_offset", 0},
          {"extra", {{"color", "#FFBC00"}, {"sponsor_product", product}}}};
}
