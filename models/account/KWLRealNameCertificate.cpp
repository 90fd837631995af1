/*
 * Maps the real-name certificate to its server keys and turns its status text into a number. The
 * same conversion serves KWLVideoCertificate, so a change to it alters both kinds of certificate.
 */
#include "models/account/KWLRealNameCertificate.h"

#include "models/app/KWLMedia.h"
#include "models/base/KWLModelTable.h"

const KWLModelTable& KWLRealNameCertificate::modelTable() const {
  static const KWLModelTable table = [] {
    using M = KWLRealNameCertificate;
    KWLModelTable t;
    t.map<&M::userID_>("userID", "user_id")
        .map<&M::realname_>("realname")
        .map<&M::credentialID_>("credentialID", "credential_identifier")
        .map<&M::credentialTypeDescription_>("credentialTypeDescription", "credential_type_description")
        .map<&M::status_>("status")
        .map<&M::statusDescription_>("statusDescription", "status_description")
        .map<&M::credentialFrontMedia_>("credentialFrontMedia", "credential_front_media")
        .map<&M::credentialBackMedia_>("credentialBackMedia", "credential_back_media")
        .map<&M::credentialHandheldMedia_>("credentialHandheldMedia", "credential_handhold_media");
    return t;
  }();
  return table;
}

// Static and given the text, so that a record of another class can use it.
// KWLAccAuthenticationModel compares the result with 2, so that number must stay with "approved".
std::int64_t KWLRealNameCertificate::statusNumber(const std::optional<std::string>& status) {
  if (!status) return 0;
  if (*status == "waiting") return 1;
  if (*status == "approved") return 2;
  if (*status == "failed") return 3;
  return 0;
}

std::int64_t KWLRealNameCertificate::realnameStatus() const { return statusNumber(status_); }
