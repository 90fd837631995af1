#pragma once
// A camera read through libavdevice: opens the source's input format and URL, asking for
// the requested size and rate (video_size, framerate) but taking whatever the device gives,
// decodes it (raw video, MJPEG, ...) and scales every frame into a BGRA picture of exactly
// the requested size from a pool, so steady capture allocates no pictures after the first
// few. Frames are handed to the output on the camera's own thread ("Video Capture Queue"),
// stamped in microseconds from the device's timestamps (strictly increasing; from a steady
// clock when the device has none). A source that runs ahead of real time is held back to
// its timestamps. A device that cannot be opened, disappears or ends stops delivery, logs
// once and leaves the reason in error(). stopRunning returns promptly even while a read
// blocks. open/startRunning/stopRunning: one controlling thread; the rest: any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/foundation/Error.h"
#include "platform/media/Camera.h"
#include "platform/media/CaptureSource.h"

namespace media {

class AVDeviceCamera final : public Camera {
 public:
  AVDeviceCamera(CaptureSource source, int width, int height, int frameRate);
  ~AVDeviceCamera() override;
  AVDeviceCamera(const AVDeviceCamera&) = delete;
  AVDeviceCamera& operator=(const AVDeviceCamera&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  int frameRate() const override { return frameRate_; }
  const CaptureSource& source() const { return source_; }

  // Opens the device and its decoder now, so a caller can report why it cannot be opened;
  // otherwise startRunning opens it on the capture thread. Refused while running.
  foundation::Status open();

  void startRunning(Output output) override;
  void stopRunning() override;
  // Between startRunning and stopRunning, until delivery ended by itself.
  bool isRunning() const override;
  // Delivery ended by itself: the device could not be opened, went away or came to its end.
  bool hasEnded() const;
  // Why delivery ended (empty while it has not).
  std::string error() const;
  std::int64_t deliveredFrameCount() const { return delivered_.load(); }

 private:
  struct Context;
  foundation::Status openDevice();
  void run(Output output);
  void end(const std::string& reason);
  // Waits until `due` or stopRunning; false when stopped.
  bool waitUntil(std::chrono::steady_clock::time_point due);

  CaptureSource source_;
  int width_;
  int height_;
  int frameRate_;
  std::unique_ptr<Context> context_;  // the controlling thread while stopped, the capture thread while running
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::int64_t> delivered_{0};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::string error_;
  std::thread thread_;
};

}  // namespace media
