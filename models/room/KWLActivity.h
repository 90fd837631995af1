#pragma once
// One activity of a broadcast's room as the server records it: what was done (`verb`), by
// whom, when (as a date text and as an offset into the broadcast), and its extra part.
// Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLBroadcast;
class KWLExtra;
class KWLUser;

class KWLActivity : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, createdDate, setCreatedDate)  // "created_on"
  KWL_PROPERTY(std::optional<std::string>, verb, setVerb)                // "verb"
  KWL_PROPERTY(std::optional<std::int64_t>, chatID, setChatID)           // "id"
  KWL_PROPERTY(std::optional<double>, timeOffset, setTimeOffset)         // "time_offset"
  KWL_PROPERTY(std::shared_ptr<KWLBroadcast>, broadcast, setBroadcast)   // "broadcast"
  KWL_PROPERTY(std::shared_ptr<KWLUser>, user, setUser)                  // "user"
  KWL_PROPERTY(std::shared_ptr<KWLExtra>, extra, setExtra)               // "extra_json"
};
