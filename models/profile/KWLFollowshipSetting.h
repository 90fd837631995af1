#pragma once
// The signed-in user's setting for one followed user: whether that user's going
// live brings a notification. A JSON null in "no_disturb" reads as false. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLFollowshipSetting : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // True: followed without live notifications.
  KWL_PROPERTY(std::optional<bool>, noDisturb, setNoDisturb)
};
