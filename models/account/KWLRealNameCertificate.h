#pragma once
// A user's real-name certificate as the server keeps it: the name, credential and photos
// submitted and the review state. Main queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "models/base/KWLBaseModel.h"

class KWLMedia;

class KWLRealNameCertificate : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::int64_t>, userID, setUserID)                               // "user_id"
  KWL_PROPERTY(std::optional<std::string>, realname, setRealname)                            // "realname"
  KWL_PROPERTY(std::optional<std::string>, credentialID, setCredentialID)                    // "credential_identifier"
  KWL_PROPERTY(std::optional<std::string>, credentialTypeDescription, setCredentialTypeDescription)
  KWL_PROPERTY(std::optional<std::string>, status, setStatus)                                // "status"
  KWL_PROPERTY(std::optional<std::string>, statusDescription, setStatusDescription)          // "status_description"
  KWL_PROPERTY(std::shared_ptr<KWLMedia>, credentialFrontMedia, setCredentialFrontMedia)
  KWL_PROPERTY(std::shared_ptr<KWLMedia>, credentialBackMedia, setCredentialBackMedia)
  KWL_PROPERTY(std::shared_ptr<KWLMedia>, credentialHandheldMedia, setCredentialHandheldMedia)  // "..._handhold_media"

  // The review state on every read, by exact text: "unapproved" 0, "waiting" 1,
  // "approved" 2, "failed" 3; anything else or none 0.
  std::int64_t realnameStatus() const;
  static std::int64_t statusNumber(const std::optional<std::string>& status);
};

// The review state of a certificate that may be absent (absent: 0).
inline std::int64_t kwl_realnameStatus(const std::shared_ptr<KWLRealNameCertificate>& certificate) {
  return certificate ? certificate->realnameStatus() : 0;
}
