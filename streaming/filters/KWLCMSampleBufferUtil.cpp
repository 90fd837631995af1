/*
 * Builds new video samples out of existing ones by cutting a fixed rectangle, turning the picture,
 * or both. The usual path is pictureOf to validate the input, cropped to copy the pixels,
 * KWLPixelBufferUtil to turn them, and wrap to attach the source's timing. Failure travels along
 * this path as a null picture, which wrap turns into a null sample. The two copy functions instead
 * overwrite a picture that already exists.
 */
#include "streaming/filters/KWLCMSampleBufferUtil.h"

#include <algorithm>
#include <cstring>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "streaming/filters/KWLPixelBufferUtil.h"

namespace {

struct Crop {
  int x, y, width, height;
};

// The rectangle cut to the picture, copied into a packed picture of its own.
std::shared_ptr<media::PixelBuffer> cropped(const media::PixelBuffer& in, Crop r) {
  // Both corners are clamped separately, so an overhanging rectangle shrinks rather than moves.
  // For {0, 56, 640, 368} on a 640 x 400 frame, the bottom is cut from 424 to 400 and the result
  // is 640 x 344.
  const int x0 = std::clamp(r.x, 0, in.width()), y0 = std::clamp(r.y, 0, in.height());
  const int x1 = std::clamp(r.x + r.width, 0, in.width()), y1 = std::clamp(r.y + r.height, 0, in.height());
  if (x1 <= x0 || y1 <= y0) return nullptr;
  auto out = std::make_shared<media::PixelBuffer>(x1 - x0, y1 - y0);
  // Rows are copied one at a time because source and destination may have different strides; a
  // pixel takes 4 bytes.
  for (int y = y0; y < y1; ++y) {
    std::memcpy(out->baseAddress() + static_cast<std::size_t>(y - y0) * out->bytesPerRow(),
                in.baseAddress() + static_cast<std::size_t>(y) * in.bytesPerRow() + static_cast<std::size_t>(x0) * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
  }
  return out;
}

// Takes ownership of the picture and copies only timing from the source sample. Null passes
// through, so callers can hand over a crop or turn unchecked.
KWLCMSampleBufferUtil::Sample wrap(std::shared_ptr<media::PixelBuffer> picture, const media::SampleBuffer& timing) {
  if (!picture) return nullptr;
  auto out = media::SampleBuffer::video(std::move(picture), timing.presentationTimeUs);
  out->durationUs = timing.durationUs;
  out->decodeTimeUs = timing.decodeTimeUs;
  out->dataReady = true;
  return out;
}

// The pointer is borrowed from the sample and is valid only while the sample keeps its pixel
// buffer.
const media::PixelBuffer* pictureOf(const media::SampleBuffer& sample) {
  if (sample.kind != media::SampleBuffer::Kind::Video || !sample.pixelBuffer) return nullptr;
  const media::PixelBuffer* p = sample.pixelBuffer.get();
  return p->width() > 0 && p->height() > 0 && p->baseAddress() ? p : nullptr;
}

}  // namespace

int KWLCMSampleBufferUtil::angleForOrientation(std::int64_t orientation, bool isFrontCamera) {
  switch (orientation) {
    case 1: return isFrontCamera ? -90 : 90;
    case 2: return isFrontCamera ? 90 : -90;
    case 4: return 180;
    default: return 0;
  }
}

KWLCMSampleBufferUtil::Sample KWLCMSampleBufferUtil::cropSampleBufferWithCGImageAndOrientation(
    const media::SampleBuffer& sample, std::int64_t deviceOrientation, std::int32_t cameraSize, bool isFrontCamera) {
  const media::PixelBuffer* in = pictureOf(sample);
  if (!in) return nullptr;
  const Crop rect = cameraSize == 2 ? Crop{0, 56, 640, 368} : Crop{0, 0, 1280, 720};
  auto part = cropped(*in, rect);
  if (!part) return nullptr;
  const int angle = angleForOrientation(deviceOrientation, isFrontCamera);
  // With no turn needed the cropped picture is moved straight into the sample, which avoids a
  // second copy.
  return wrap(angle == 0 ? std::move(part) : KWLPixelBufferUtil::turned(*part, angle), sample);
}

KWLCMSampleBufferUtil::Sample KWLCMSampleBufferUtil::cropSampleBufferWithCGImage(const media::SampleBuffer& sample) {
  const media::PixelBuffer* in = pictureOf(sample);
  if (!in) return nullptr;
  return wrap(cropped(*in, {56, 0, 368, 640}), sample);
}

KWLCMSampleBufferUtil::Sample KWLCMSampleBufferUtil::rotateSampleBufferWithCGImage(const media::SampleBuffer& sample,
                                                                                   bool isFront) {
  const media::PixelBuffer* in = pictureOf(sample);
  if (!in) return nullptr;
  auto part = cropped(*in, {56, 0, 368, 640});
  if (!part) return nullptr;
  return wrap(KWLPixelBufferUtil::turned(*part, isFront ? -90 : 90), sample);
}

KWLCMSampleBufferUtil::Sample KWLCMSampleBufferUtil::cropSampleBuffer(const media::SampleBuffer& sample) {
  const media::PixelBuffer* in = pictureOf(sample);
  // The copy reads 1,440 bytes from 240 bytes into each of 640 rows: refuse smaller frames.
  if (!in || in->width() < 420 || in->height() < 640) return nullptr;
  auto out = cropped(*in, {60, 0, 360, 640});
  if (!out) return nullptr;
  auto wrapped = media::SampleBuffer::video(std::move(out), sample.presentationTimeUs);
  wrapped->durationUs = media::SampleBuffer::kInvalidTimeUs;
  wrapped->decodeTimeUs = media::SampleBuffer::kInvalidTimeUs;
  return wrapped;
}

KWLCMSampleBufferUtil::Sample KWLCMSampleBufferUtil::sampleBufferWithPixelBuffer(
    std::shared_ptr<media::PixelBuffer> pixelBuffer, std::int32_t timescale, std::int64_t frameNumber) {
  if (!pixelBuffer || timescale <= 0) return nullptr;
  // Multiplying before dividing keeps rounding from building up: at a timescale of 30, frame 3
  // lands on 100,000 microseconds, although each duration truncates to 33,333.
  auto out = media::SampleBuffer::video(std::move(pixelBuffer), frameNumber * 1'000'000 / timescale);
  out->durationUs = 1'000'000 / timescale;
  out->decodeTimeUs = media::SampleBuffer::kInvalidTimeUs;
  return out;
}

void KWLCMSampleBufferUtil::updateCMSampleBufferWithPixelBuffer(const media::PixelBuffer& pixelBuffer,
                                                                media::SampleBuffer& sample) {
  media::PixelBuffer* target = sample.pixelBuffer.get();
  if (!target || !target->baseAddress() || !pixelBuffer.baseAddress()) return;
  // Equal byte counts keep the copy inside both buffers. Width, height and stride are not
  // compared, so callers must pair pictures of the same layout.
  if (target->dataSize() != pixelBuffer.dataSize()) return;
  std::memcpy(target->baseAddress(), pixelBuffer.baseAddress(), pixelBuffer.dataSize());
}

void KWLCMSampleBufferUtil::copyCMSampleBufferToPixelBuffer(media::PixelBuffer& pixelBuffer,
                                                            const media::SampleBuffer& sample) {
  const media::PixelBuffer* source = sample.pixelBuffer.get();
  if (!source || !source->baseAddress() || !pixelBuffer.baseAddress()) return;
  if (source->dataSize() != pixelBuffer.dataSize()) return;
  std::memcpy(pixelBuffer.baseAddress(), source->baseAddress(), source->dataSize());
}

KWLCMSampleBufferUtil::Sample KWLCMSampleBufferUtil::rotateSampleBuffer(const media::SampleBuffer& sample,
                                                                        std::uint32_t rotateDegree) {
  const media::PixelBuffer* in = pictureOf(sample);
  if (!in) return nullptr;
  static constexpr int kAngles[4] = {0, 90, 180, -90};
  // The table index wraps every four turns: 5 becomes 1, or 90 degrees. Three quarter turns are
  // expressed as -90.
  return wrap(KWLPixelBufferUtil::turned(*in, kAngles[(rotateDegree & 0xFF) % 4]), sample);
}
