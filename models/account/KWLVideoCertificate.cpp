/*
 * Maps the video certificate to its server keys and reads its review state by the real-name
 * certificate's rule, so "failed" gives 3 and a missing status 0.
 */
#include "models/account/KWLVideoCertificate.h"

#include "models/account/KWLRealNameCertificate.h"
#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLVideoCertificate::modelTable() const {
  static const KWLModelTable table = [] {
    using M = KWLVideoCertificate;
    KWLModelTable t;
    t.map<&M::userID_>("userID", "user_id")
        .map<&M::status_>("status")
        .map<&M::statusDescription_>("statusDescription", "status_description");
    return t;
  }();
  return table;
}

std::int64_t KWLVideoCertificate::videoStatus() const { return KWLRealNameCertificate::statusNumber(status_); }
