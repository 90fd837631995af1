/*
 * Pairs a label's fields with their JSON keys in a table built on first use and shared by all
 * labels.
 */
#include "models/discovery/KWLTag.h"

#include "models/app/KWLMedia.h"
#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLTag::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    // The one-argument form, used for name and media, serves where property and key are the same
    // word.
    t.map<&KWLTag::tagID_>("tagID", "id")
        .map<&KWLTag::orderNo_>("orderNo", "order_no")
        .map<&KWLTag::name_>("name")
        .map<&KWLTag::tagDescription_>("tagDescription", "description")
        .map<&KWLTag::media_>("media");
    return t;
  }();
  return table;
}
