#pragma once
// The picture uploads of the picker and the publish screen: the image as a JPEG at
// quality 0.5 in the multipart part "file", with the status-bar notice "正在上传(N%)",
// "上传成功" for 1 s and "上传失败" for 2 s. Main queue.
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
  // The image as JPEG bytes (empty when it has no pixels).
  static std::string jpegData(const ui::Image& image, double quality);
  // The notice text for w of t bytes sent: "正在上传(N%)", N truncated.
  static std::string progressText(std::int64_t written, std::int64_t expected);
  // Starts the upload; `success` gets the decoded reply, `failure` runs after the failure
  // notice. Returns false (and shows the failure notice) when the image cannot be encoded.
  static bool upload(const std::string& path, const foundation::Value& parameters, const ui::Image& image,
                     std::function<void(const foundation::Value&)> success, std::function<void()> failure);
};
