#pragma once
// One text the video certificate asks the user to read, with how long it stays on screen.
// Main queue.
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLVideoTips : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, body, setBody)   // "body"
  KWL_PROPERTY(std::optional<double>, seconds, setSeconds)  // "n_seconds"
};
