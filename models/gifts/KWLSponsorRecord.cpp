/*
 * Pairs the fields of a sent-gift record with the server's keys in a table built once and shared
 * by all records.
 */
#include "models/gifts/KWLSponsorRecord.h"

#include "models/app/KWLUser.h"
#include "models/base/KWLModelTable.h"
#include "models/gifts/KWLGift.h"

const KWLModelTable& KWLSponsorRecord::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // "n_bars" is also a key of KWLGift, but there it belongs to the nested gift dictionary; here
    // it is the record's own total. The date stays a text, unlike a photo's "created_on".
    t.map<&KWLSponsorRecord::sponsorRecordID_>("sponsorRecordID", "id")
        .map<&KWLSponsorRecord::fromUser_>("fromUser", "from_user")
        .map<&KWLSponsorRecord::toUser_>("toUser", "to_user")
        .map<&KWLSponsorRecord::gift_>("gift", "sponsor_product")
        .map<&KWLSponsorRecord::sponsorNumber_>("sponsorNumber", "n_sponsor_products")
        .map<&KWLSponsorRecord::barNumber_>("barNumber", "n_bars")
        .map<&KWLSponsorRecord::note_>("note", "note")
        .map<&KWLSponsorRecord::sponsorTime_>("sponsorTime", "created_on");
    return t;
  }();
  return table;
}
