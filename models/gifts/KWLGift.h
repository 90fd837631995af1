#pragma once
// One gift of a broadcaster's catalogue (a "sponsor product"), also carried in the extra
// data of a room's gift comments. Every field is optional. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLGift : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, giftID)                // "id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, giftValueCount)        // "n_bars"
  KWL_READONLY_PROPERTY(std::optional<std::string>, giftShortDescription)   // "short_description"
  KWL_READONLY_PROPERTY(std::optional<std::string>, giftDescription)        // "description"
  KWL_READONLY_PROPERTY(std::optional<std::string>, giftIconURL)            // "url"
  KWL_READONLY_PROPERTY(std::optional<std::string>, giftSound)              // "sound"
  KWL_READONLY_PROPERTY(std::optional<std::string>, giftAnimationName)      // "animation_code"
  KWL_READONLY_PROPERTY(std::optional<std::string>, giftFullDescription)    // "full_description"
  KWL_READONLY_PROPERTY(std::optional<double>, giftAnimationDuration)       // "animation_duration", s
  KWL_READONLY_PROPERTY(std::optional<std::string>, type)                   // "type": "user" is custom
  KWL_READONLY_PROPERTY(std::optional<bool>, invalid)                       // "is_invalid"
  KWL_READONLY_PROPERTY(std::optional<double>, giftStayDuration)            // "post_animation_duration", s

  // The most of this gift one selection may hold; 0 when the server sent none.
  std::int64_t giftMaxCombo() const { return giftMaxCombo_.value_or(0); }
  bool isCustomGift() const { return type_ && *type_ == "user"; }
  bool isInvalid() const { return invalid_.value_or(false); }

 private:
  std::optional<std::int64_t> giftMaxCombo_;  // "n_max"
};
