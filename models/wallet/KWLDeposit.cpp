#include "models/wallet/KWLDeposit.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLDeposit::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLDeposit::userID_>("userID", "user_id")
        .map<&KWLDeposit::sourceType_>("sourceType", "source_type")
        .map<&KWLDeposit::stationNote_>("stationNote", "station_note")
        .map<&KWLDeposit::likeNumber_>("likeNumber", "extra.n_likes")
        .map<&KWLDeposit::createdOn_>("createdOn", "created_on")
        .map<&KWLDeposit::sourceTypeDescription_>("sourceTypeDescription", "source_type_description")
        .map<&KWLDeposit::revenue_>("revenue");
    return t;
  }();
  return table;
}
