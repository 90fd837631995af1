#pragma once
// The video certificate record: its review state. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLVideoCertificate : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::int64_t>, userID, setUserID)                       // "user_id"
  KWL_PROPERTY(std::optional<std::string>, status, setStatus)                        // "status"
  KWL_PROPERTY(std::optional<std::string>, statusDescription, setStatusDescription)  // "status_description"

  // "unapproved" 0, "waiting" 1, "approved" 2, "failed" 3; anything else 0.
  std::int64_t videoStatus() const;
};
