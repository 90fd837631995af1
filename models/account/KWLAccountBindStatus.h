#pragma once
// The user's account-binding progress (the user's "account_binding_status"). Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLAccountBindStatus : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // The own profile's broadcast-qualification row shows a red mark.
  KWL_PROPERTY(std::optional<bool>, isShowPoint, setIsShowPoint)
  // Progress text shown on the right of that row.
  KWL_PROPERTY(std::optional<std::string>, progress, setProgress)
};
