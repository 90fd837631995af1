#include "account/KWLRealNameViewModel.h"

#include "account/KWLNetworkingManager+RealNameCertificate.h"
#include "models/account/KWLCredentialType.h"
#include "models/account/KWLRealNameCertificate.h"

KWLRealNameViewModel::KWLRealNameViewModel(std::shared_ptr<KWLRealNameCertificate> certificate,
                                           std::shared_ptr<KWLCertificateExtra> certificateExtra,
                                           CommitSuccess commitSuccees)
    : certificate(std::move(certificate)),
      certificateExtra(std::move(certificateExtra)),
      commitSuccess(std::move(commitSuccees)) {}

namespace {
std::optional<std::string> typeCode(const std::shared_ptr<KWLCredentialType>& type) {
  return type ? type->credentialType() : std::nullopt;
}
}  // namespace

void KWLRealNameViewModel::checkRealNameInfoValid(std::function<void()> success,
                                                  std::function<void(const rx::Error&)> failure) {
  KWLNetworkingManagerRealNameCertificate::checkVaildID(credentialIdentifier, typeCode(type.get()), realname)
      .subscribe([success](bool) { if (success) success(); },
                 [failure](const rx::Error& error) { if (failure) failure(error); });
}

void KWLRealNameViewModel::updateRealNameCertificateSuccess(
    std::function<void(const std::shared_ptr<KWLRealNameCertificate>&)> success,
    std::function<void(const rx::Error&)> failure) {
  const KWLNetworkingManagerRealNameCertificate::CredentialImages images = {
      {"credential_front_file", credentialFrontImage},
      {"credential_back_file", credentialBackImage},
      {"credential_handhold_file", credentialhandholdImage},
  };
  KWLNetworkingManagerRealNameCertificate::updateRealNameCertificateWithRealName(realname, typeCode(type.get()),
                                                                                 credentialIdentifier, images)
      .subscribe([success](const std::shared_ptr<KWLRealNameCertificate>& c) { if (success) success(c); },
                 [failure](const rx::Error& error) { if (failure) failure(error); });
}
