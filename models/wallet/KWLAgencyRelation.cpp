#include "models/wallet/KWLAgencyRelation.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLAgencyRelation::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLAgencyRelation::agentUserID_>("agentUserID", "agent_user_id")
        .map<&KWLAgencyRelation::broadcasterUserID_>("broadcasterUserID", "broadcaster_user_id")
        .map<&KWLAgencyRelation::revenue_>("revenue")
        .map<&KWLAgencyRelation::status_>("status")
        .map<&KWLAgencyRelation::stationNotes_>("stationNotes", "station_notes")
        .map<&KWLAgencyRelation::revenueRatio_>("revenueRatio", "revenue_ratio");
    return t;
  }();
  return table;
}
