/*
 * Turns a picture into JPEG bytes, posts them and mirrors the progress in the status bar. An
 * upload starts on the caller's thread, encodes on the reading queue and returns to the main
 * queue, where the request is sent. A picture without pixels, a failed encoding and a failed
 * request all show the failure notice before the caller's failure callback runs.
 */
#include "photos/KWLPhotoUpload.h"

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLProgressStatusBar.h"
#include "network/KWLNetworkingManager.h"
#include "photos/KWLPhotoLoader.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/net/ImageDecoder.h"
#include "platform/ui/Image.h"

namespace {

constexpr const char* kLog = "photos.upload";

void showFailure() { KWLProgressStatusBar::showStatetext(KWLLocalizedString("上传失败"), true, 2.0); }

void showProgress(std::int64_t written, std::int64_t expected) {
  // A total of zero or less counts as no progress, which also avoids a division by zero.
  const double f = expected > 0 ? static_cast<double>(static_cast<float>(written) / static_cast<float>(expected)) : 0;
  KWLProgressStatusBar::showProgress(f, KWLPhotoUpload::progressText(written, expected), KWLLocalizedString("上传成功"), true, 1.0);
}

}  // namespace

std::string KWLPhotoUpload::jpegData(const ui::Image& image, double quality) {
  const int width = image.pixelWidth(), height = image.pixelHeight();
  if (width <= 0 || height <= 0) return {};
  // The encoder asks for one row at a time, so no second full-size copy of the pixels is built
  // here. The callback writes four bytes per pixel.
  auto encoded = net::encodeJpegRows(width, height, quality, [&image, width](int y, std::uint8_t* row) {
    for (int x = 0; x < width; ++x, row += 4) {
      const std::uint32_t p = image.pixelAt(x, y);
      // The bytes go out from highest to lowest whatever the machine's byte order: 0x11223344
      // becomes 11 22 33 44.
      row[0] = static_cast<std::uint8_t>(p >> 24);
      row[1] = static_cast<std::uint8_t>(p >> 16);
      row[2] = static_cast<std::uint8_t>(p >> 8);
      row[3] = static_cast<std::uint8_t>(p);
    }
  });
  // An encoder error becomes an empty string, which upload tests for before sending.
  return encoded.ok() ? std::move(encoded.value()) : std::string();
}

std::string KWLPhotoUpload::progressText(std::int64_t written, std::int64_t expected) {
  const float f = expected > 0 ? static_cast<float>(written) / static_cast<float>(expected) : 0.0f;
  // The cast drops the fraction: 199 of 200 bytes gives 99, not 100.
  const long percent = static_cast<long>(f * 100);
  std::string text = KWLLocalizedString("正在上传(%@)");
  // A translation without the placeholder is shown unchanged.
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, std::to_string(percent) + "%");
  return text;
}

bool KWLPhotoUpload::upload(const std::string& path, const foundation::Value& parameters, std::shared_ptr<const ui::Image> image,
                            std::function<void(const foundation::Value&)> success, std::function<void()> failure) {
  // This failure is synchronous: the callback has already run when false is returned. A result of
  // true only means that the encoding was queued, and failure may still follow.
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) {
    foundation::logWarning(kLog, "the picture has no pixels; nothing was sent");
    showFailure();
    if (failure) failure();
    return false;
  }
  showProgress(0, 1);
  // Encoding a large crop takes the better part of a second: it runs on the reading queue,
  // one at a time with the picker's reads and cuts, and only the sending starts on the main
  // thread.
  KWLPhotoAsset::readingQueue().async([path, parameters, image = std::move(image), success = std::move(success),
                                       failure = std::move(failure)]() mutable {
    const auto start = std::chrono::steady_clock::now();
    // Held through a shared_ptr because the inner closure's captures are const: the pointer is
    // const there but the string is not, so its bytes can be moved into the request. Copying the
    // closure then copies no JPEG data.
    auto jpeg = std::make_shared<std::string>(jpegData(*image, kJpegQuality));
    foundation::logInfo(kLog, "encoded a " + std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()) +
                                  " picture as " + std::to_string(jpeg->size() / 1024) + " KB in " +
                                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - start)
                                                     .count()) +
                                  " ms");
    // Drops this closure's hold on the picture before the sending starts, so that the upload
    // itself does not keep the pixels in memory.
    image.reset();
    foundation::mainQueue().async([path, parameters, jpeg, success = std::move(success), failure = std::move(failure)] {
      if (jpeg->empty()) {
        foundation::logWarning(kLog, "the picture could not be encoded; nothing was sent");
        showFailure();
        if (failure) failure();
        return;
      }
      // Moving the bytes out leaves the shared string unusable, so nothing after this may read it.
      KWLNetworkingManager::postMultiRequestWithPath(
          path, parameters, KWLUploadFile::withData(std::move(*jpeg)),
          [success](const foundation::Value& reply) {
            if (success) success(reply);
          },
          [failure](const net::HttpError&) {
            showFailure();
            if (failure) failure();
          },
          [](std::int64_t, std::int64_t written, std::int64_t expected) { showProgress(written, expected); });
    });
  });
  return true;
}
