#pragma once
// One gold-bar purchase (a record of "getMyBarPurchases") with the package bought. The date
// stays the server's text. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLGoldBarPackage;

class KWLBarPurchase : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, userID)                   // "user_id"
  KWL_READONLY_PROPERTY(std::optional<std::int64_t>, barNumber)                // "n_bars"
  KWL_READONLY_PROPERTY(std::optional<double>, cost)                           // "cost"
  KWL_READONLY_PROPERTY(std::optional<double>, stationNoteCost)                // "station_note_cost"
  KWL_READONLY_PROPERTY(std::optional<std::string>, paymentMethod)             // "payment_method"
  KWL_READONLY_PROPERTY(std::optional<std::string>, paymentMethodDescription)  // "payment_method_description"
  KWL_READONLY_PROPERTY(std::optional<std::string>, createdOn)                 // "created_on"
  KWL_READONLY_PROPERTY(std::shared_ptr<KWLGoldBarPackage>, barProduct)        // "bar_product"
};
