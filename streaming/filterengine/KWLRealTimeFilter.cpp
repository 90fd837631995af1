/*
 * Filters a camera sample's picture on the CPU and can wrap a picture as a new sample. The filter
 * objects are process-wide and built on first use, so a setValue through one returned pointer
 * shows for every later user of that filter. processSampleBuffer lends the frame to the shared
 * instant-effect filter for one computation; sampleBufferFromCGImage can then give the result the
 * source's timing.
 */
#include "streaming/filterengine/KWLRealTimeFilter.h"

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"

KWLCoreImageContext& KWLRealTimeFilter::sharedCoreImageContext() {
  static KWLCoreImageContext context;
  return context;
}

std::shared_ptr<KWLCoreImageFilter> KWLRealTimeFilter::sharedPhotoEffectInstantFilter() {
  static const auto filter = KWLCoreImageFilter::filterWithName("CIPhotoEffectInstant");
  return filter;
}

std::shared_ptr<KWLCoreImageFilter> KWLRealTimeFilter::sharedFaceBalanceFilter() {
  static const auto filter = KWLCoreImageFilter::filterWithName("CIFaceBalance");
  return filter;
}

std::shared_ptr<KWLCoreImageFilter> KWLRealTimeFilter::sharedColorControlFilter() {
  // The parameters are set inside the static's one-time initialisation, so no caller meets the
  // filter half configured. Brightness 0.2 replaces the default of 0.
  static const auto filter = [] {
    auto f = KWLCoreImageFilter::filterWithName("CIColorControls");
    f->setValue("inputSaturation", 1.0);
    f->setValue("inputContrast", 1.0);
    f->setValue("inputBrightness", 0.2);
    return f;
  }();
  return filter;
}

std::shared_ptr<KWLCoreImageFilter> KWLRealTimeFilter::sharedGaussianBlurFilter() {
  static const auto filter = [] {
    auto f = KWLCoreImageFilter::filterWithName("CIGaussianBlur");
    // Replaces the default of 10, which shrinks the blur's reach from 30 pixels on each side to 3.
    f->setValue("inputRadius", 1.0);
    return f;
  }();
  return filter;
}

std::shared_ptr<media::PixelBuffer> KWLRealTimeFilter::processSampleBuffer(const media::SampleBuffer& sample) {
  if (!sample.dataReady || !sample.pixelBuffer) return nullptr;
  auto filter = sharedPhotoEffectInstantFilter();
  filter->setInputImage(sample.pixelBuffer);
  auto output = filter->outputImage();
  // The static filter outlives this call; clearing its input keeps it from holding the frame's
  // buffer until the next sample.
  filter->setInputImage(nullptr);
  // output is null for a picture without width or height; otherwise createImage returns the very
  // pointer it is given.
  return output ? sharedCoreImageContext().createImage(output) : nullptr;
}

std::shared_ptr<media::PixelBuffer> KWLRealTimeFilter::pixelBufferFromCGImage(const media::PixelBuffer& image) {
  return std::make_shared<media::PixelBuffer>(image);
}

std::shared_ptr<media::SampleBuffer> KWLRealTimeFilter::sampleBufferFromCGImage(const media::PixelBuffer& image,
                                                                               const media::SampleBuffer& source) {
  auto sample = std::make_shared<media::SampleBuffer>();
  sample->kind = media::SampleBuffer::Kind::Video;
  sample->pixelBuffer = pixelBufferFromCGImage(image);
  sample->durationUs = source.durationUs;
  sample->presentationTimeUs = source.presentationTimeUs;
  sample->decodeTimeUs = source.decodeTimeUs;
  sample->dataReady = true;
  return sample;
}
