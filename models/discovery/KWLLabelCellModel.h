#pragma once
// A second label model: an identifier and a text. Nothing creates or reads it yet. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLLabelCellModel : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::int64_t>, labelID, setLabelID)
  KWL_PROPERTY(std::optional<std::string>, labelText, setLabelText)
};
