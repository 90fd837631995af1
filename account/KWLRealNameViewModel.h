#pragma once
// One real-name form, shared by the screens of one flow (personal information, the three
// photos, submission): what the user typed and chose, the certificate and credential types
// the opener knew, and the block run after a successful submission. Nothing is kept after
// the flow closes. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/Property.h"
#include "platform/rx/ViewModel.h"

class KWLCertificateExtra;
class KWLCredentialType;
class KWLRealNameCertificate;
namespace rx {
class Error;
}
namespace ui {
class Image;
class ViewController;
}

class KWLRealNameViewModel : public rx::ViewModel {
 public:
  using CommitSuccess = std::function<void(const std::shared_ptr<KWLRealNameCertificate>&)>;

  KWLRealNameViewModel(std::shared_ptr<KWLRealNameCertificate> certificate,
                       std::shared_ptr<KWLCertificateExtra> certificateExtra, CommitSuccess commitSuccees);

  std::optional<std::string> realname;
  std::optional<std::string> credentialIdentifier;
  // The type chosen in the picker; observed by the first step.
  rx::Property<std::shared_ptr<KWLCredentialType>> type{nullptr};
  std::shared_ptr<const ui::Image> credentialFrontImage;
  std::shared_ptr<const ui::Image> credentialBackImage;
  std::shared_ptr<const ui::Image> credentialhandholdImage;
  std::shared_ptr<KWLRealNameCertificate> certificate;
  std::shared_ptr<KWLCertificateExtra> certificateExtra;
  // The screen to return to after a submission, when the flow was pushed onto a stack.
  std::weak_ptr<ui::ViewController> rootViewController;
  CommitSuccess commitSuccess;

  // The server's check of name, type and number.
  void checkRealNameInfoValid(std::function<void()> success, std::function<void(const rx::Error&)> failure);
  // Submits the whole form with its three photos.
  void updateRealNameCertificateSuccess(std::function<void(const std::shared_ptr<KWLRealNameCertificate>&)> success,
                                        std::function<void(const rx::Error&)> failure);
};
