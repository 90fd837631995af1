#pragma once
// One Tai-note transaction (a record of "getMyTransactionRecords"). The date stays the
// server's text. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLPRTaiNoteRecord : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::string>, channel)             // "channel"
  KWL_READONLY_PROPERTY(std::optional<std::string>, channelDescription)  // "channel_description"
  KWL_READONLY_PROPERTY(std::optional<std::string>, createdOn)           // "created_on"
  KWL_READONLY_PROPERTY(std::optional<std::string>, status)              // "status"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, recordID)           // "id"
  KWL_READONLY_PROPERTY(std::optional<double>, stationNoteAmount)        // "station_note_amount"
};
