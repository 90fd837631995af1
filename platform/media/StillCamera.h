#pragma once
// A still-photo camera over a capture source: a preview of the newest frame while it runs,
// back or front position, and one still taken from the newest frame, cut to the centred
// square the preview shows. The default source is the synthetic camera. Frames arrive on
// the camera's thread; everything else: main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/media/Camera.h"

namespace media {

struct StillPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight RGBA8, width * 4 per row
};

class StillCamera {
 public:
  enum class Position { Back = 0, Front };
  // Error domain and the code of a refused camera.
  static constexpr const char* kErrorDomain = "media.stillcamera";
  static constexpr int kErrorPermissionDenied = 10;

  // `makeSource` makes the source for a position (null: the synthetic camera, 640x480).
  explicit StillCamera(std::function<std::shared_ptr<Camera>(Position)> makeSource = {});
  ~StillCamera();

  void startRunning();
  void stopRunning();
  bool isRunning() const { return running_; }
  Position position() const { return position_; }
  void rotateCamera();
  bool focusOnTap() const { return focusOnTap_; }
  void setFocusOnTap(bool on) { focusOnTap_ = on; }

  // The newest frame, cut to its centred square (nullopt before the first frame).
  std::optional<StillPicture> previewPicture() const;
  // The still, or an error when no frame has arrived since the start.
  foundation::Result<StillPicture> capture() const;

 private:
  std::function<std::shared_ptr<Camera>(Position)> makeSource_;
  std::shared_ptr<Camera> source_;
  Position position_ = Position::Back;
  bool running_ = false;
  bool focusOnTap_ = false;
  struct Shared {
    std::mutex mutex;
    std::shared_ptr<struct SampleBuffer> newest;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace media
