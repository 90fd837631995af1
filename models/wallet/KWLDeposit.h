#pragma once
// One exchange of received likes for Tai notes (a record of "getMyLikeToStationNotes").
// The date stays the server's text. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLDeposit : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, userID)                 // "user_id"
  KWL_READONLY_PROPERTY(std::optional<std::string>, sourceType)              // "source_type"
  KWL_READONLY_PROPERTY(std::optional<double>, stationNote)                  // "station_note"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, likeNumber)             // "extra.n_likes"
  KWL_READONLY_PROPERTY(std::optional<std::string>, createdOn)               // "created_on"
  KWL_READONLY_PROPERTY(std::optional<std::string>, sourceTypeDescription)   // "source_type_description"
  KWL_READONLY_PROPERTY(std::optional<std::string>, revenue)                 // "revenue"
};
