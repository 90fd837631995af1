#include "photos/KWLPhotoUpload.h"

#include <cstdint>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLProgressStatusBar.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/net/ImageDecoder.h"
#include "platform/ui/Image.h"

namespace {

constexpr const char* kLog = "photos.upload";

void showFailure() { KWLProgressStatusBar::showStatetext(KWLLocalizedString("上传失败"), true, 2.0); }

}  // namespace

std::string KWLPhotoUpload::jpegData(const ui::Image& image, double quality) {
  net::DecodedImage pixels;
  pixels.width = image.pixelWidth();
  pixels.height = image.pixelHeight();
  if (pixels.width <= 0 || pixels.height <= 0) return {};
  net::ImageFrame frame;
  frame.rgba.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4);
  std::size_t at = 0;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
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

std::string KWLPhotoUpload::progressText(std::int64_t written, std::int64_t expected) {
  const float f = expected > 0 ? static_cast<float>(written) / static_cast<float>(expected) : 0.0f;
  const long percent = static_cast<long>(f * 100);
  std::string text = KWLLocalizedString("正在上传(%@)");
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, std::to_string(percent) + "%");
  return text;
}

bool KWLPhotoUpload::upload(const std::string& path, const foundation::Value& parameters, const ui::Image& image,
                            std::function<void(const foundation::Value&)> success, std::function<void()> failure) {
  std::string jpeg = jpegData(image, kJpegQuality);
  if (jpeg.empty()) {
    foundation::logWarning(kLog, "the picture could not be encoded; nothing was sent");
    showFailure();
    if (failure) failure();
    return false;
  }
  KWLNetworkingManager::postMultiRequestWithPath(
      path, parameters, KWLUploadFile::withData(std::move(jpeg)),
      [success = std::move(success)](const foundation::Value& reply) {
        if (success) success(reply);
      },
      [failure = std::move(failure)](const net::HttpError&) {
        showFailure();
        if (failure) failure();
      },
      [](std::int64_t, std::int64_t written, std::int64_t expected) {
        const double f = expected > 0 ? static_cast<double>(static_cast<float>(written) / static_cast<float>(expected)) : 0;
        KWLProgressStatusBar::showProgress(f, progressText(written, expected), KWLLocalizedString("上传成功"), true, 1.0);
      });
  return true;
}
