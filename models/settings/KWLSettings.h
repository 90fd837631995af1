#pragma once
// The user's own settings as the server sends them inside the user ("settings_json").
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLSettings : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // Pushes muted at night.
  KWL_PROPERTY(std::optional<bool>, noDisturbAtNight, setNoDisturbAtNight)
  // The server's date text, held as text.
  KWL_PROPERTY(std::optional<std::string>, lastUnreadMessageCreatedOn, setLastUnreadMessageCreatedOn)
  // The user's app language code.
  KWL_PROPERTY(std::optional<std::string>, preferredLanguage, setPreferredLanguage)
  // 480, 720 or 1080 are recognised by the broadcaster.
  KWL_PROPERTY(std::optional<std::int64_t>, preferredRecordingResolution, setPreferredRecordingResolution)
};
