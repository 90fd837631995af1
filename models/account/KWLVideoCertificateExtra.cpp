/*
 * Ties each property of the certificate model to the server key that fills it, in one table that
 * is built on the first call and then shared by every instance.
 */
#include "models/account/KWLVideoCertificateExtra.h"

#include "models/account/KWLVideoTips.h"
#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLVideoCertificateExtra::modelTable() const {
  static const KWLModelTable table = [] {
    using M = KWLVideoCertificateExtra;
    KWLModelTable t;
    t.map<&M::question_>("question", "tips")
        .map<&M::questionColorHexStr_>("questionColorHexStr", "tips_color")
        .map<&M::maxRecTimeDur_>("maxRecTimeDur", "n_seconds_max")
        .map<&M::minRecTimeDur_>("minRecTimeDur", "n_seconds_min")
        .map<&M::tipsArray_>("tipsArray", "tips_with_time_duration");
    return t;
  }();
  return table;
}
