#include "models/wallet/KWLGoldBarPackage.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLGoldBarPackage::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLGoldBarPackage::gbpID_>("gbpID", "id")
        .map<&KWLGoldBarPackage::gbpBarNumber_>("gbpBarNumber", "n_bars")
        .map<&KWLGoldBarPackage::gbpFreeBarNumber_>("gbpFreeBarNumber", "n_free_bars")
        .map<&KWLGoldBarPackage::gbpPrice_>("gbpPrice", "price")
        .map<&KWLGoldBarPackage::gbpDescription_>("gbpDescription", "description")
        .map<&KWLGoldBarPackage::gbpStationNotePrice_>("gbpStationNotePrice", "station_note_price");
    return t;
  }();
  return table;
}
