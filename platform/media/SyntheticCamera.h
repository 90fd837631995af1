#pragma once
// The default camera: a moving test picture (colour gradient, a sweeping bar and the
// frame number in large digits) in BGRA at a requested size and rate. A camera given a
// scene turn stands in for a phone camera whose sensor lies across the held device: each
// frame draws the picture upright at the swapped size and turns it by the degrees the turn
// answers for that frame (90 clockwise, -90 counter-clockwise, 0 none) into the buffer.
// renderFrame: any thread. startRunning/stopRunning: one controlling thread; frames are
// delivered on the camera's own thread ("Video Capture Queue"), paced by the wall clock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/media/Camera.h"

namespace media {

class PixelBuffer;
struct SampleBuffer;

class SyntheticCamera final : public Camera {
 public:
  SyntheticCamera(int width, int height, int frameRate, std::function<int()> sceneTurnDegrees = {});
  ~SyntheticCamera() override;
  SyntheticCamera(const SyntheticCamera&) = delete;
  SyntheticCamera& operator=(const SyntheticCamera&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  int frameRate() const override { return frameRate_; }

  // Draws frame `index` into `picture` (which must have the camera's size).
  void renderFrame(std::int64_t index, PixelBuffer& picture) const;
  // A new sample buffer holding frame `index` (turned as the scene turn answers), stamped
  // index / frameRate seconds.
  std::shared_ptr<SampleBuffer> sampleAt(std::int64_t index) const;

  // Delivers one frame every 1/frameRate seconds until stopRunning.
  void startRunning(Output output) override;
  void stopRunning() override;
  bool isRunning() const override { return running_.load(); }

  // The frame number drawn into a picture by renderFrame, read back; -1 when unreadable.
  static std::int64_t readFrameNumber(const PixelBuffer& picture);

 private:
  int width_;
  int height_;
  int frameRate_;
  std::function<int()> sceneTurnDegrees_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace media
