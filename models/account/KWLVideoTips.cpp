/*
 * Maps the two values of a reading text to their server keys in one shared table.
 */
#include "models/account/KWLVideoTips.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLVideoTips::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLVideoTips::body_>("body").map<&KWLVideoTips::seconds_>("seconds", "n_seconds");
    return t;
  }();
  return table;
}
