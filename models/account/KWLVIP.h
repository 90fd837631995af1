#pragma once
// The VIP verification record: the bio to be verified, its supporting pictures and
// the review state. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLMedia;

class KWLVIP : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  // Owner.
  KWL_PROPERTY(std::optional<std::int64_t>, userId, setUserId)
  // Sent back as "vip_id" when the form is submitted.
  KWL_PROPERTY(std::optional<std::int64_t>, vipID, setVipID)
  // "unapproved", "waiting" or "approved".
  KWL_PROPERTY(std::optional<std::string>, status, setStatus)
  // The server's text about the state.
  KWL_PROPERTY(std::optional<std::string>, statusDescription, setStatusDescription)
  KWL_PROPERTY(std::optional<std::string>, bio, setBio)
  // The supporting pictures.
  KWL_PROPERTY(std::optional<std::vector<std::shared_ptr<KWLMedia>>>, credentialMedias, setCredentialMedias)

  // The review state as a number on every read: unapproved 0, waiting 1, approved 2;
  // any other text, or none, 0.
  std::int64_t VIPStatus() const;
};
