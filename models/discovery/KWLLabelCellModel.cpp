/*
 * Maps both properties to JSON keys equal to their names, since map gets no key argument.
 */
#include "models/discovery/KWLLabelCellModel.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLLabelCellModel::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLLabelCellModel::labelID_>("labelID").map<&KWLLabelCellModel::labelText_>("labelText");
    return t;
  }();
  return table;
}
