#include "models/room/KWLVoteOption.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLVoteOption::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLVoteOption::optID_>("optID", "id")
        .map<&KWLVoteOption::optTitle_>("optTitle", "name")
        .map<&KWLVoteOption::optValue_>("optValue", "n_bars")
        .map<&KWLVoteOption::optToNum_>("optToNum", "order_no");
    return t;
  }();
  return table;
}
