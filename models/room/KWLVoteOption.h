#pragma once
// One option of a broadcast's vote. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLVoteOption : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // Sent as the vote option of gifts.
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, optID)
  KWL_READONLY_PROPERTY(std::optional<std::string>, optTitle)
  // The option's gold-bar total.
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, optValue)
  // 0 for option A, 1 for option B.
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, optToNum)
};
