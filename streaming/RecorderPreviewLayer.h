#pragma once
// The capture preview a recorder without a GPU chain shows in a plain view: an image view
// put first among the view's subviews, filling it with the aspect kept (aspect fill,
// clipped), that shows the latest camera frame. Its connection has an orientation
// (1 portrait ... 4 landscape left, the capture's numbers), which this stand-in supports.
// Main queue, except enqueueFrame (any thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/ui/ImageView.h"

namespace media {
class PixelBuffer;
}

class RecorderPreviewLayer : public ui::ImageView {
 public:
  RecorderPreviewLayer();

  bool isVideoOrientationSupported() const { return true; }
  std::int64_t videoOrientation() const { return videoOrientation_.load(); }
  void setVideoOrientation(std::int64_t orientation) { videoOrientation_.store(orientation); }

  // A camera frame (BGRA) to show; the main queue shows the latest one, so frames that
  // arrive while one waits replace it.
  void enqueueFrame(std::shared_ptr<const media::PixelBuffer> frame);
  // Frames shown so far (main queue).
  std::int64_t framesShown() const { return framesShown_; }

 private:
  void showPending();

  std::atomic<std::int64_t> videoOrientation_{1};
  std::mutex pendingMutex_;
  std::shared_ptr<const media::PixelBuffer> pending_;
  std::int64_t framesShown_ = 0;
};
