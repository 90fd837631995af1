#pragma once
// The relation between a broadcaster and an agent ("agency_relation" of a user).
// status "invited" or "accepted"; every other value is neither. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLAgencyRelation : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, agentUserID)
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, broadcasterUserID)
  KWL_READONLY_PROPERTY(std::optional<double>, revenue)
  KWL_READONLY_PROPERTY(std::optional<std::string>, status)
  // Tai notes the broadcaster earned within the relation.
  KWL_READONLY_PROPERTY(std::optional<double>, stationNotes)
  // The broadcaster's revenue split in percent (0 to 100).
  KWL_PROPERTY(std::optional<double>, revenueRatio, setRevenueRatio)

  bool isInvited() const { return status_ && *status_ == "invited"; }
  bool isAccepted() const { return status_ && *status_ == "accepted"; }
};
