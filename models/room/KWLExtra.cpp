#include "models/room/KWLExtra.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLExtra::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLExtra::body_>("body", "body").map<&KWLExtra::colorNumber_>("colorNumber", "color_no");
    return t;
  }();
  return table;
}
