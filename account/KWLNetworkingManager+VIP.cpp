#include "account/KWLNetworkingManager+VIP.h"

#include "account/KWLAuthMedia.h"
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

// The picture of an entry as JPEG bytes, or empty.
std::string jpegOf(const std::shared_ptr<KWLMedia>& media) {
  if (auto image = kwl_authImage(media)) return KWLNetworkingManagerRealNameCertificate::jpegData(*image, Self::kJpegQuality);
  auto url = kwl_authImageURL(media);
  if (!url) return {};
  auto cached = net::ImageDownloader::shared().cachedOnDisk(*url);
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
  return KWLNetworkingManager::kwl_POST("/api/v4/updateVIP", fields,
                                        [credentialImages](net::MultipartForm& form) {
                                          for (std::size_t i = 0; i < credentialImages.size(); ++i) {
                                            std::string jpeg = jpegOf(credentialImages[i]);
                                            if (jpeg.empty()) continue;
                                            form.addFileData("credential_file" + std::to_string(i + 1), "image.jpeg",
                                                             "image/jpeg", std::move(jpeg));
                                          }
                                        })
      .map(&vipOf);
}
