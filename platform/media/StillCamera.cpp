#include "platform/media/StillCamera.h"

#include <algorithm>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

StillCamera::StillCamera(std::function<std::shared_ptr<Camera>(Position)> makeSource)
    : makeSource_(std::move(makeSource)) {}

StillCamera::~StillCamera() { stopRunning(); }

void StillCamera::startRunning() {
  if (running_) return;
  source_ = makeSource_ ? makeSource_(position_) : nullptr;
  if (!source_) source_ = std::make_shared<SyntheticCamera>(640, 480, 15);
  running_ = true;
  auto shared = shared_;
  source_->startRunning([shared](std::shared_ptr<SampleBuffer> sample) {
    if (!sample || !sample->pixelBuffer) return;
    std::lock_guard lock(shared->mutex);
    shared->newest = std::move(sample);
  });
}

void StillCamera::stopRunning() {
  if (!running_) return;
  running_ = false;
  if (source_) source_->stopRunning();
  source_.reset();
}

void StillCamera::rotateCamera() {
  position_ = position_ == Position::Back ? Position::Front : Position::Back;
  if (running_) {
    stopRunning();
    startRunning();
  }
}

std::optional<StillPicture> StillCamera::previewPicture() const {
  std::shared_ptr<SampleBuffer> sample;
  {
    std::lock_guard lock(shared_->mutex);
    sample = shared_->newest;
  }
  if (!sample || !sample->pixelBuffer) return std::nullopt;
  const PixelBuffer& picture = *sample->pixelBuffer;
  const int side = std::min(picture.width(), picture.height());
  if (side <= 0) return std::nullopt;
  const int x0 = (picture.width() - side) / 2, y0 = (picture.height() - side) / 2;
  StillPicture out;
  out.width = out.height = side;
  out.rgba.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 4);
  const bool mirror = position_ == Position::Front;
  for (int y = 0; y < side; ++y) {
    const std::uint8_t* row = picture.baseAddress() + static_cast<std::size_t>(y0 + y) * picture.bytesPerRow();
    for (int x = 0; x < side; ++x) {
      const int sx = x0 + (mirror ? side - 1 - x : x);
      const std::uint8_t* p = row + static_cast<std::size_t>(sx) * 4;
      std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      o[0] = p[2];
      o[1] = p[1];
      o[2] = p[0];
      o[3] = 255;
    }
  }
  return out;
}

foundation::Result<StillPicture> StillCamera::capture() const {
  if (!running_) return foundation::Error{kErrorDomain, 1, "the camera is not running"};
  auto picture = previewPicture();
  if (!picture) return foundation::Error{kErrorDomain, 2, "the camera has delivered no picture yet"};
  return std::move(*picture);
}

}  // namespace media
