#pragma once
// One gold-bar package on sale ("data.bar_products" of the package list): its identifier,
// the bars it gives (plus free ones), its price and its description. Main queue.
#include <cstdint>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLGoldBarPackage : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, gbpID)                 // "id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, gbpBarNumber)          // "n_bars"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, gbpFreeBarNumber)      // "n_free_bars"
  KWL_READONLY_PROPERTY(std::optional<double>, gbpPrice)                    // "price", yuan
  KWL_READONLY_PROPERTY(std::optional<std::string>, gbpDescription)         // "description"
  KWL_READONLY_PROPERTY(std::optional<double>, gbpStationNotePrice)         // "station_note_price"
};
