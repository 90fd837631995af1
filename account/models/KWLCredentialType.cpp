/*
 * Maps two credential properties to the server keys type and type_description, which differ from
 * the property names, in a table built once.
 */
#include "account/models/KWLCredentialType.h"

#include "app/modelbase/KWLModelTable.h"

const KWLModelTable& KWLCredentialType::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLCredentialType::credentialType_>("credentialType", "type")
        .map<&KWLCredentialType::credentialDescription_>("credentialDescription", "type_description");
    return t;
  }();
  return table;
}
