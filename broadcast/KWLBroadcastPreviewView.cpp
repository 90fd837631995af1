#include "broadcast/KWLBroadcastPreviewView.h"

#include <cstring>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/media/gl/GPURawDataOutput.h"
#include "platform/ui/Image.h"

std::shared_ptr<KWLBroadcastPreviewView> KWLBroadcastPreviewView::make(const ui::Rect& frame, int pixelWidth,
                                                                       int pixelHeight) {
  auto view = std::make_shared<KWLBroadcastPreviewView>(frame, pixelWidth, pixelHeight);
  std::weak_ptr<ui::View> weak = view;
  auto output = view->output_;
  auto pending = view->pending_;
  std::weak_ptr<media::GPURawDataOutput> weakOutput = output;
  output->newFrameAvailableBlock = [weak, weakOutput, pending] {
    auto out = weakOutput.lock();
    if (!out || pending->exchange(true)) return;  // the previous frame is still on its way
    const int w = out->imageSize().pixelWidth();
    const int h = out->imageSize().pixelHeight();
    const std::uint8_t* bytes = out->rawBytesForImage();
    if (!bytes || w <= 0 || h <= 0) {
      pending->store(false);
      return;
    }
    // The framebuffer's first row is the bottom of the picture on screen (the GL view of
    // the platform draws it that way up): turn the rows over while copying.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    auto rgba = std::make_shared<std::vector<std::uint8_t>>(rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      std::memcpy(rgba->data() + rowBytes * static_cast<std::size_t>(h - 1 - y), bytes + rowBytes * static_cast<std::size_t>(y),
                  rowBytes);
    }
    for (std::size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;  // the picture is opaque
    // The chain's fill mode decides how the picture sits in the view.
    const auto fill = out->fillMode();
    foundation::mainQueue().async([weak, rgba, w, h, pending, fill] {
      pending->store(false);
      auto self = std::static_pointer_cast<KWLBroadcastPreviewView>(weak.lock());
      if (!self) return;
      self->setContentMode(fill == media::GPUFillMode::PreserveAspectRatioAndFill ? ui::ContentMode::ScaleAspectFill
                           : fill == media::GPUFillMode::PreserveAspectRatio      ? ui::ContentMode::ScaleAspectFit
                                                                                  : ui::ContentMode::ScaleToFill);
      self->setImage(ui::Image::fromRGBA(w, h, rgba->data()));
      ++self->shown_;
    });
  };
  return view;
}

KWLBroadcastPreviewView::KWLBroadcastPreviewView(const ui::Rect& frame, int pixelWidth, int pixelHeight)
    : ui::ImageView(frame),
      output_(std::make_shared<media::GPURawDataOutput>(
          media::GPUSize{static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)}, false)) {
  setUserInteractionEnabled(false);
  setBackgroundColor(ui::Color::blackColor());
  // Each picture keeps its own size (the phone camera's, the GoPro's), so the fill mode
  // fits it whole or fills the view with it instead of stretching it.
  output_->setSizeFollowsInput(true);
}

KWLBroadcastPreviewView::~KWLBroadcastPreviewView() {
  // The frame block holds this view weakly; the chain may still own the output a moment longer.
}

std::shared_ptr<media::GPUInput> KWLBroadcastPreviewView::gpuInput() const { return output_; }
