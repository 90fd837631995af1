/*
 * Maps the binding-progress fields to their server keys in one table, built on first use and
 * shared by all instances.
 */
#include "models/account/KWLAccountBindStatus.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLAccountBindStatus::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLAccountBindStatus::isShowPoint_>("isShowPoint", "is_binding_needed")
        .map<&KWLAccountBindStatus::progress_>("progress");
    return t;
  }();
  return table;
}
