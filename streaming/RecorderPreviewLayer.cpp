/*
 * Shows the newest camera frame as an opaque image. A frame from any thread goes into a single
 * slot, and a task on the main queue empties it, converts the pixels and sets the image. A mutex
 * guards the slot, and a full slot means that a task is already on its way.
 */
#include "streaming/RecorderPreviewLayer.h"

#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Image.h"

RecorderPreviewLayer::RecorderPreviewLayer() {
  setContentMode(ui::ContentMode::ScaleAspectFill);
  setClipsToBounds(true);
}

void RecorderPreviewLayer::enqueueFrame(std::shared_ptr<const media::PixelBuffer> frame) {
  if (!frame || frame->width() <= 0 || frame->height() <= 0) return;
  bool posted = false;
  {
    std::lock_guard lock(pendingMutex_);
    posted = pending_ != nullptr;
    pending_ = std::move(frame);
  }
  if (posted) return;
  std::weak_ptr<RecorderPreviewLayer> weak = std::static_pointer_cast<RecorderPreviewLayer>(shared_from_this());
  foundation::mainQueue().async([weak] {
    if (auto self = weak.lock()) self->showPending();
  });
}

void RecorderPreviewLayer::showPending() {
  std::shared_ptr<const media::PixelBuffer> frame;
  {
    std::lock_guard lock(pendingMutex_);
    // The move empties the slot, so a frame that arrives during the conversion posts a new task.
    frame = std::move(pending_);
  }
  if (!frame) return;
  const int w = frame->width(), h = frame->height();
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    // Source rows may be padded, so they advance by bytesPerRow, while output rows are packed at w
    // * 4.
    const std::uint8_t* in = frame->baseAddress() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame->bytesPerRow());
    std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
    for (int x = 0; x < w; ++x, in += 4, out += 4) {
      // BGRA to RGBA: blue and red change places.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;  // camera frames are opaque
    }
  }
  setImage(ui::Image::fromRGBA(w, h, rgba.data()));
  ++framesShown_;
}
