#pragma once
// What the server says about a wait before playback: how long, and the text to show.
// Main queue.
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLPlayerWaitInfoModel : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<double>, waitingTime, setWaitingTime)         // "duration"
  KWL_PROPERTY(std::optional<std::string>, waitingString, setWaitingString)  // "tips"
};
