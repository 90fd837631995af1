/*
 * Pairs the wait's length and its text with the keys "duration" and "tips" in a table built once
 * on first use.
 */
#include "models/player/KWLPlayerWaitInfoModel.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLPlayerWaitInfoModel::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLPlayerWaitInfoModel::waitingTime_>("waitingTime", "duration")
        .map<&KWLPlayerWaitInfoModel::waitingString_>("waitingString", "tips");
    return t;
  }();
  return table;
}
