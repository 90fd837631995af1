#include "account/KWLNetworkingManager+VIP.h"

#include "account/KWLAuthMedia.h"
#include "account/KWLAuthPictureEncoding.h"
#include "account/KWLNetworkingManager+RealNameCertificate.h"
#include "models/account/KWLVIP.h"
#include "network/KWLFeatureCall.h"
#include "platform/net/ImageDecoder.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Image.h"

using foundation::Value;
using namespace kwl_feature;
using Self = KWLNetworkingManagerVIP;

namespace {
std::shared_ptr<KWLVIP> vipOf(const net::HttpReply& reply) {
  auto vip = modelAt<KWLVIP>(reply, "vip");
  return vip ? vip : modelAt<KWLVIP>(reply, "data.vip");
}

// Where an entry's picture comes from: its local image, else the image cache's copy of its
// URL. Read on the main queue; the picture itself is read on the encoding queue.
struct PictureSource {
  std::shared_ptr<const ui::Image> image;
  std::optional<std::string> url;
};

// The picture as JPEG bytes, or empty. Never on the main thread: the disk copy is read and
// decoded, the pixels encoded.
std::string jpegOf(const PictureSource& source) {
  if (source.image) return KWLNetworkingManagerRealNameCertificate::jpegData(*source.image, Self::kJpegQuality);
  if (!source.url) return {};
  auto cached = net::ImageDownloader::shared().cachedOnDisk(*source.url);
  if (!cached || cached->frames.empty()) return {};
  auto encoded = net::encodeJpeg(*cached, Self::kJpegQuality);
  return encoded.ok() ? std::move(encoded.value()) : std::string();
}
}  // namespace

rx::Signal<std::shared_ptr<KWLVIP>> Self::vipME() { return post("/api/v4/vipMe", Value::object()).map(&vipOf); }

rx::Signal<std::shared_ptr<KWLVIP>> Self::uploadVIPInfoWithVIPID(std::optional<std::int64_t> vipID,
                                                                  const std::optional<std::string>& introduction,
                                                                  const std::vector<std::shared_ptr<KWLMedia>>& credentialImages) {
  Value fields = Value::object();
  if (vipID) fields["vip_id"] = *vipID;
  if (introduction) fields["bio"] = *introduction;
  // The server's list may be long: only the pictures the form can hold are taken.
  std::vector<PictureSource> sources;
  for (std::size_t i = 0; i < credentialImages.size() && i < kMaxCredentialPictures; ++i) {
    sources.push_back({kwl_authImage(credentialImages[i]), kwl_authImageURL(credentialImages[i])});
  }
  return kwl_authJpegParts([sources](const std::function<bool()>& stopped) {
           KWLAuthJpegParts parts;
           for (std::size_t i = 0; i < sources.size() && !stopped(); ++i) {
             std::string jpeg = jpegOf(sources[i]);
             if (!jpeg.empty()) parts.emplace_back("credential_file" + std::to_string(i + 1), std::move(jpeg));
           }
           return parts;
         })
      .flattenMap([fields](const std::shared_ptr<const KWLAuthJpegParts>& parts) {
        return KWLNetworkingManager::kwl_POST("/api/v4/updateVIP", fields,
                                              [parts](net::MultipartForm& form) { kwl_addAuthJpegParts(form, *parts); });
      })
      .map(&vipOf);
}
