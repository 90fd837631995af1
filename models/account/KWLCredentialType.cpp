/*
 * Maps a credential type's code and its display text to the server's shorter keys, in one table
 * shared by all instances.
 */
#include "models/account/KWLCredentialType.h"

#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLCredentialType::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLCredentialType::credentialType_>("credentialType", "type")
        .map<&KWLCredentialType::credentialDescription_>("credentialDescription", "type_description");
    return t;
  }();
  return table;
}
