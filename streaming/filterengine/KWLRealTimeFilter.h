#pragma once
// Camera frames through shared image filters instead of the GPU chain: one shared filter
// context and four shared, pre-configured filters (instant photo effect; face balance; colour
// controls at saturation 1, contrast 1, brightness 0.2; Gaussian blur of radius 1), a camera
// sample into a filtered picture, and a picture back into a pixel buffer or a sample buffer
// with the source's timing. The filters are KWLCoreImageFilter's CPU stand-ins (see there
// for what each does). Shared objects are made once; any thread, but concurrent calls share
// one instant-effect filter, so callers keep to one thread at a time.
#include <memory>

#include "streaming/filterengine/KWLCoreImageFilter.h"

namespace media {
class PixelBuffer;
struct SampleBuffer;
}  // namespace media

// The stand-in's render context: it only copies a filter's output (the CPU did the work).
class KWLCoreImageContext {
 public:
  std::shared_ptr<media::PixelBuffer> createImage(const std::shared_ptr<media::PixelBuffer>& image) const { return image; }
};

class KWLRealTimeFilter {
 public:
  static KWLCoreImageContext& sharedCoreImageContext();
  static std::shared_ptr<KWLCoreImageFilter> sharedPhotoEffectInstantFilter();
  static std::shared_ptr<KWLCoreImageFilter> sharedFaceBalanceFilter();
  static std::shared_ptr<KWLCoreImageFilter> sharedColorControlFilter();
  static std::shared_ptr<KWLCoreImageFilter> sharedGaussianBlurFilter();

  // The sample's picture through the instant photo effect; null when the sample's data is not
  // ready or it holds no picture.
  static std::shared_ptr<media::PixelBuffer> processSampleBuffer(const media::SampleBuffer& sample);
  // A new BGRA pixel buffer holding the picture.
  static std::shared_ptr<media::PixelBuffer> pixelBufferFromCGImage(const media::PixelBuffer& image);
  // A new, data-ready video sample of the picture with the source's duration and time stamps.
  static std::shared_ptr<media::SampleBuffer> sampleBufferFromCGImage(const media::PixelBuffer& image,
                                                                      const media::SampleBuffer& source);
};
