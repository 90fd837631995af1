/*
 * Maps the credentialTypes property to the server's credential_types key, in a table built on the
 * first call and then shared.
 */
#include "account/models/KWLCertificateExtra.h"

#include "account/models/KWLCredentialType.h"
#include "app/modelbase/KWLModelTable.h"

const KWLModelTable& KWLCertificateExtra::modelTable() const {
  static const KWLModelTable table = [] {
    KWLModelTable t;
    t.map<&KWLCertificateExtra::credentialTypes_>("credentialTypes", "credential_types");
    return t;
  }();
  return table;
}
