#pragma once
// The camera preview of the live screen, drawn in the view tree: the GPU chain renders
// into `gpuInput()` and each frame becomes this image view's picture, so the renderer
// (and a headless screenshot) shows the filtered camera. The picture keeps its own size and
// the chain's fill mode places it: 2 fills the view (the overhang cut off), 1 shows it
// whole with black bars, 0 stretches it. A frame that arrives while the
// previous one waits for the main queue is dropped. Main queue, except the GPU input,
// which the chain drives on its processing queue.
#include <atomic>
#include <memory>

#include "platform/ui/ImageView.h"

namespace media {
class GPUInput;
class GPURawDataOutput;
}  // namespace media

class KWLBroadcastPreviewView : public ui::ImageView {
 public:
  static std::shared_ptr<KWLBroadcastPreviewView> make(const ui::Rect& frame, int pixelWidth, int pixelHeight);
  KWLBroadcastPreviewView(const ui::Rect& frame, int pixelWidth, int pixelHeight);
  ~KWLBroadcastPreviewView() override;

  std::shared_ptr<media::GPUInput> gpuInput() const;
  std::int64_t shownFrameCount() const { return shown_.load(); }

 private:
  std::shared_ptr<media::GPURawDataOutput> output_;
  std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<std::int64_t> shown_{0};
};
