/*
 * Maps the list of credential types to its server key, in a table built once and shared by all
 * instances.
 */
#include "models/account/KWLCertificateExtra.h"

#include "models/account/KWLCredentialType.h"
#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLCertificateExtra::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLCertificateExtra::credentialTypes_>("credentialTypes", "credential_types");
    return t;
  }();
  return table;
}
