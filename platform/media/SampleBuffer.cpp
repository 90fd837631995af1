#include "platform/media/SampleBuffer.h"

#include "platform/media/PixelBuffer.h"

namespace media {

std::shared_ptr<SampleBuffer> SampleBuffer::video(std::shared_ptr<PixelBuffer> picture, std::int64_t ptsUs) {
  auto s = std::make_shared<SampleBuffer>();
  s->kind = Kind::Video;
  s->pixelBuffer = std::move(picture);
  s->presentationTimeUs = ptsUs;
  return s;
}

std::shared_ptr<SampleBuffer> SampleBuffer::audio(std::vector<std::int16_t> samples, int sampleRate, int channels,
                                                  std::int64_t ptsUs) {
  auto s = std::make_shared<SampleBuffer>();
  s->kind = Kind::Audio;
  s->pcm = std::move(samples);
  s->sampleRate = sampleRate;
  s->channels = channels;
  s->presentationTimeUs = ptsUs;
  return s;
}

}  // namespace media
