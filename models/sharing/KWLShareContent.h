#pragma once
// One resolved share: page address, title, image address and description; any may
// be missing. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLShareContent : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, contentURLPath, setContentURLPath)
  KWL_PROPERTY(std::optional<std::string>, contentTitle, setContentTitle)
  KWL_PROPERTY(std::optional<std::string>, imageURLPath, setImageURLPath)
  KWL_PROPERTY(std::optional<std::string>, contentDescription, setContentDescription)
};
