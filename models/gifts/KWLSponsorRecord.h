#pragma once
// One custom gift sent from one user to another, as the custom-gift records list it: sender,
// receiver, the gift, how many, the gold bars spent, the note and the server's date text.
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLGift;
class KWLUser;

class KWLSponsorRecord : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, sponsorRecordID)  // "id"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLUser>, fromUser)            // "from_user"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLUser>, toUser)              // "to_user"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLGift>, gift)                // "sponsor_product"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, sponsorNumber)    // "n_sponsor_products"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, barNumber)        // "n_bars"
  KWL_READONLY_PROPERTY(std::optional<std::string>, note)              // "note"
  KWL_READONLY_PROPERTY(std::optional<std::string>, sponsorTime)       // "created_on"
};
