#pragma once
// The server's real-name operations: checking a name and credential before the photos are
// taken, and submitting the whole form with its three photos as a signed multipart POST
// (each photo JPEG-encoded in memory at quality 0.5, full size, as "image.jpeg"). The
// name, number and photos are personal data: nothing here logs them, and they go only to
// the configured API origin.
//
// Each returns a cold signal of one request that yields one value and completes, or fails
// with the API client's error after its 401 rule. Threads: main queue only; at each
// subscription the photos are encoded on the verification pictures' queue, and the request
// is sent once they are.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/Signal.h"

class KWLRealNameCertificate;
namespace ui {
class Image;
}

class KWLNetworkingManagerRealNameCertificate {
 public:
  // Part name -> photo; a null photo adds no part.
  using CredentialImages = std::map<std::string, std::shared_ptr<const ui::Image>>;

  // "/api/v4/updateCertificate": the new certificate ("data.certificate"; null when absent).
  static rx::Signal<std::shared_ptr<KWLRealNameCertificate>> updateRealNameCertificateWithRealName(
      const std::optional<std::string>& realName, const std::optional<std::string>& credentialType,
      const std::optional<std::string>& credentialID, const CredentialImages& credentialImages);
  // "/api/v4/validateCertificate": true for any successful reply.
  static rx::Signal<bool> checkVaildID(const std::optional<std::string>& identifier,
                                       const std::optional<std::string>& type,
                                       const std::optional<std::string>& realName);

  // The image as JPEG bytes at `quality` (0 to 1); empty when it cannot be encoded.
  static std::string jpegData(const ui::Image& image, double quality);
};
