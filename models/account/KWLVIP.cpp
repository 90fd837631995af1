/*
 * Maps the VIP record to its server keys and derives its review number from the status text.
 */
#include "models/account/KWLVIP.h"

#include "models/app/KWLMedia.h"
#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLVIP::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLVIP::userId_>("userId", "user_id")
        .map<&KWLVIP::vipID_>("vipID", "id")
        .map<&KWLVIP::status_>("status")
        .map<&KWLVIP::statusDescription_>("statusDescription", "status_description")
        .map<&KWLVIP::bio_>("bio")
        .map<&KWLVIP::credentialMedias_>("credentialMedias", "credential_medias");
    return t;
  }();
  return table;
}

// Has its own conversion rather than KWLRealNameCertificate::statusNumber: "failed" gives 0 here
// but 3 there. isAuthVIP relies on "approved" being 2.
std::int64_t KWLVIP::VIPStatus() const {
  if (!status_) return 0;
  if (*status_ == "waiting") return 1;
  if (*status_ == "approved") return 2;
  return 0;
}
