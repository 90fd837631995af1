#include "models/wallet/KWLPRTaiNoteRecord.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLPRTaiNoteRecord::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLPRTaiNoteRecord::channel_>("channel")
        .map<&KWLPRTaiNoteRecord::channelDescription_>("channelDescription", "channel_description")
        .map<&KWLPRTaiNoteRecord::createdOn_>("createdOn", "created_on")
        .map<&KWLPRTaiNoteRecord::status_>("status")
        .map<&KWLPRTaiNoteRecord::recordID_>("recordID", "id")
        .map<&KWLPRTaiNoteRecord::stationNoteAmount_>("stationNoteAmount", "station_note_amount");
    return t;
  }();
  return table;
}
