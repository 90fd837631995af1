#include "models/sharing/KWLShareContent.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLShareContent::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLShareContent::contentURLPath_>("contentURLPath")
        .map<&KWLShareContent::contentTitle_>("contentTitle")
        .map<&KWLShareContent::imageURLPath_>("imageURLPath")
        .map<&KWLShareContent::contentDescription_>("contentDescription");
    return t;
  }();
  return table;
}
