/*
 * Turns the real-name form into API requests. Text fields go into a body that holds just the
 * values given; a submission also runs its photos through jpegData, posts the resulting parts and
 * reads the certificate out of the reply. The chain is assembled at the call, but encoding and
 * sending wait for a subscriber.
 */
#include "account/KWLNetworkingManager+RealNameCertificate.h"

#include "account/KWLAuthPictureEncoding.h"
#include "models/account/KWLRealNameCertificate.h"
#include "network/KWLFeatureCall.h"
#include "platform/net/ImageDecoder.h"
#include "platform/ui/Image.h"

using foundation::Value;
using namespace kwl_feature;
using Self = KWLNetworkingManagerRealNameCertificate;

namespace {

// Adds `key` only for a value that is present.
void setIfPresent(Value& body, const char* key, const std::optional<std::string>& value) {
  // An absent value leaves the key out, while an empty string is still sent.
  if (value) body[key] = *value;
}

}  // namespace

std::string Self::jpegData(const ui::Image& image, double quality) {
  net::DecodedImage pixels;
  pixels.width = image.pixelWidth();
  pixels.height = image.pixelHeight();
  // An image without pixels gives an empty string, the same result as a failed encode below.
  if (pixels.width <= 0 || pixels.height <= 0) return {};
  net::ImageFrame frame;
  // Each factor is widened before multiplying: 30000 by 30000 pixels need 3,600,000,000 bytes,
  // more than a 32-bit int holds.
  frame.rgba.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4);
  std::size_t at = 0;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      // Red is the top byte and alpha the lowest, so 0x11223344 is stored as 11, 22, 33, 44 (hex).
      const std::uint32_t p = image.pixelAt(x, y);
      frame.rgba[at++] = static_cast<std::uint8_t>(p >> 24);
      frame.rgba[at++] = static_cast<std::uint8_t>(p >> 16);
      frame.rgba[at++] = static_cast<std::uint8_t>(p >> 8);
      frame.rgba[at++] = static_cast<std::uint8_t>(p);
    }
  }
  pixels.frames.push_back(std::move(frame));
  auto encoded = net::encodeJpeg(pixels, quality);
  return encoded.ok() ? std::move(encoded.value()) : std::string();
}

rx::Signal<std::shared_ptr<KWLRealNameCertificate>> Self::updateRealNameCertificateWithRealName(
    const std::optional<std::string>& realName, const std::optional<std::string>& credentialType,
    const std::optional<std::string>& credentialID, const CredentialImages& credentialImages) {
  Value fields = Value::object();
  setIfPresent(fields, "realname", realName);
  setIfPresent(fields, "credential_type", credentialType);
  setIfPresent(fields, "credential_identifier", credentialID);
  // The captured map shares ownership of the photos, so they outlive this call and are there at
  // each subscription.
  return kwl_authJpegParts([credentialImages](const std::function<bool()>& stopped) {
           KWLAuthJpegParts parts;
           for (const auto& [part, image] : credentialImages) {
             // Asked before each photo, so a cancelled submission skips the encoding still to
             // come.
             if (stopped()) break;
             if (image) parts.emplace_back(part, jpegData(*image, 0.5));
           }
           return parts;
         })
      .flattenMap([fields](const std::shared_ptr<const KWLAuthJpegParts>& parts) {
        // The form callback co-owns the parts, so the JPEG bytes stay valid until the form has
        // been built.
        return KWLNetworkingManager::kwl_POST("/api/v4/updateCertificate", fields,
                                              [parts](net::MultipartForm& form) { kwl_addAuthJpegParts(form, *parts); });
      })
      .map([](const net::HttpReply& reply) { return modelAt<KWLRealNameCertificate>(reply, "data.certificate"); });
}

rx::Signal<bool> Self::checkVaildID(const std::optional<std::string>& identifier,
                                    const std::optional<std::string>& type,
                                    const std::optional<std::string>& realName) {
  Value body = Value::object();
  setIfPresent(body, "credential_identifier", identifier);
  setIfPresent(body, "realname", realName);
  setIfPresent(body, "credential_type", type);
  return acknowledged("/api/v4/validateCertificate", body);
}
