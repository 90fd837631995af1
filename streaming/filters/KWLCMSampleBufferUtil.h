#pragma once
// Cuts, turns and rewraps BGRA video sample buffers between the GPU chain and the H.264
// encoder. Rectangles are in pixels of the source frame from its top-left corner and are cut
// to the frame. Orientation numbers: 1 portrait, 2 upside down, 3 landscape left,
// 4 landscape right. Every entry returns a new sample buffer owned by the caller (holding the
// only reference to a new pixel buffer), or null when the input has no picture or the
// result would be empty; inputs are read, never changed (except by
// updateCMSampleBufferWithPixelBuffer). Any thread.
#include <cstdint>
#include <memory>

namespace media {
class PixelBuffer;
struct SampleBuffer;
}  // namespace media

class KWLCMSampleBufferUtil {
 public:
  using Sample = std::shared_ptr<media::SampleBuffer>;

  // Frame-size code 2: x 0, y 56, 640 x 368; any other code: x 0, y 0, 1280 x 720. Then
  // turned by orientation: front 1: -90, 2: +90, 3: 0, 4: 180; rear 1: +90, 2: -90, 3: 0,
  // 4: 180; any other orientation: 0. Same timing as the input.
  static Sample cropSampleBufferWithCGImageAndOrientation(const media::SampleBuffer& sample,
                                                          std::int64_t deviceOrientation, std::int32_t cameraSize,
                                                          bool isFrontCamera);
  // x 56, y 0, 368 x 640; same timing.
  static Sample cropSampleBufferWithCGImage(const media::SampleBuffer& sample);
  // The same rectangle, then turned like KWLPixelBufferUtil::rotatePixelBufferFromCGImage.
  static Sample rotateSampleBufferWithCGImage(const media::SampleBuffer& sample, bool isFront);
  // Columns 60-419 of the first 640 rows (360 x 640); duration and decode time invalid.
  // Null when the frame is smaller than 420 x 640.
  static Sample cropSampleBuffer(const media::SampleBuffer& sample);
  // Over `pixelBuffer`: presentation time frameNumber / timescale, duration one frame
  // (1 / timescale), decode time invalid. Null for a timescale <= 0.
  static Sample sampleBufferWithPixelBuffer(std::shared_ptr<media::PixelBuffer> pixelBuffer, std::int32_t timescale,
                                            std::int64_t frameNumber);
  // Copies the bytes when both pictures exist and hold the same number of bytes.
  static void updateCMSampleBufferWithPixelBuffer(const media::PixelBuffer& pixelBuffer, media::SampleBuffer& sample);
  static void copyCMSampleBufferToPixelBuffer(media::PixelBuffer& pixelBuffer, const media::SampleBuffer& sample);
  // The frame turned by `rotateDegree` quarter turns counter-clockwise (the low byte, 0-3;
  // the low two bits count); same timing.
  static Sample rotateSampleBuffer(const media::SampleBuffer& sample, std::uint32_t rotateDegree);

  // The turn of the live crop for an orientation and camera (degrees, +90 counter-clockwise).
  static int angleForOrientation(std::int64_t deviceOrientation, bool isFrontCamera);
};
