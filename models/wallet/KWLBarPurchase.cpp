#include "models/wallet/KWLBarPurchase.h"

#include "models/base/KWLModelTable.h"
#include "models/wallet/KWLGoldBarPackage.h"

const KWLModelTable& KWLBarPurchase::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLBarPurchase::userID_>("userID", "user_id")
        .map<&KWLBarPurchase::barNumber_>("barNumber", "n_bars")
        .map<&KWLBarPurchase::cost_>("cost")
        .map<&KWLBarPurchase::stationNoteCost_>("stationNoteCost", "station_note_cost")
        .map<&KWLBarPurchase::paymentMethod_>("paymentMethod", "payment_method")
        .map<&KWLBarPurchase::paymentMethodDescription_>("paymentMethodDescription", "payment_method_description")
        .map<&KWLBarPurchase::createdOn_>("createdOn", "created_on")
        .map<&KWLBarPurchase::barProduct_>("barProduct", "bar_product");
    return t;
  }();
  return table;
}
