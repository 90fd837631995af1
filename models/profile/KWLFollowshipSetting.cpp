/*
 * Ties the no-notification flag to its key, along with the value a null stands for.
 */
#include "models/profile/KWLFollowshipSetting.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLFollowshipSetting::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLFollowshipSetting::noDisturb_>("noDisturb", "no_disturb").nullAs(false);
    return t;
  }();
  return table;
}
