#pragma once
// The picture uploads of the picker and the publish screen: the image as a JPEG at
// quality 0.5 in the multipart part "file", with the status-bar notice "正在上传(N%)",
// "上传成功" for 1 s and "上传失败" for 2 s. The JPEG is encoded off the main thread, on the
// picker's reading queue. upload and progressText: main queue; jpegData: any thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace ui {
class Image;
}

namespace net {
class HttpError;
}

// The notices of Photo uploads, names as the rest of the program observes them.
inline constexpr const char* KWLPhotoUploadSuccessNotification = "KWLPhotoUploadSuccessNotification";

class KWLPhotoUpload {
 public:
  static constexpr double kJpegQuality = 0.5;
  // The image as JPEG bytes (empty when it has no pixels), encoded row by row from its pixels.
  static std::string jpegData(const ui::Image& image, double quality);
  // The notice text for w of t bytes sent: "正在上传(N%)", N truncated.
  static std::string progressText(std::int64_t written, std::int64_t expected);
  // Shows "正在上传(0%)", encodes the image off the main thread, then sends it from the main
  // thread; `success` gets the decoded reply, `failure` runs after the failure notice (an
  // encoding that fails included). Returns false at once (and shows the failure notice, and
  // calls `failure`) when the image has no pixels.
  static bool upload(const std::string& path, const foundation::Value& parameters, std::shared_ptr<const ui::Image> image,
                     std::function<void(const foundation::Value&)> success, std::function<void()> failure);
};
