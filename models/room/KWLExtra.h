#pragma once
// The extra part of a room activity: a text and its colour number. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLExtra : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, body, setBody)                // "body"
  KWL_PROPERTY(std::optional<std::int64_t>, colorNumber, setColorNumber)  // "color_no"
};
