#pragma once
// A capture session: a preset, camera inputs and one video data output, configured inside
// beginConfiguration / commitConfiguration (changes take effect at the outermost commit),
// started and stopped with notifications. While running with a camera input and a video
// output, a synthetic camera at the preset's size and the device's frame rate delivers BGRA
// sample buffers to the output's handler on the output's queue; with
// alwaysDiscardsLateVideoFrames a frame is dropped while the previous one is still being
// handled. Any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/CaptureDevice.h"

namespace foundation {
class DispatchQueue;
}

namespace media {

class SyntheticCamera;
struct SampleBuffer;

inline constexpr const char* kCaptureSessionDidStartRunningNotification = "CaptureSessionDidStartRunningNotification";
inline constexpr const char* kCaptureSessionDidStopRunningNotification = "CaptureSessionDidStopRunningNotification";

class CaptureVideoDataOutput : public std::enable_shared_from_this<CaptureVideoDataOutput> {
 public:
  using Handler = std::function<void(std::shared_ptr<SampleBuffer>)>;
  void setSampleBufferDelegate(Handler handler, std::shared_ptr<foundation::DispatchQueue> queue);
  bool alwaysDiscardsLateVideoFrames() const { return discardLate_.load(); }
  void setAlwaysDiscardsLateVideoFrames(bool on) { discardLate_.store(on); }
  // The connection's orientation (the platform's numbers; 4 landscape left) and mirroring.
  int videoOrientation() const { return orientation_.load(); }
  void setVideoOrientation(int orientation) { orientation_.store(orientation); }
  bool isVideoMirrored() const { return mirrored_.load(); }
  void setVideoMirrored(bool on) { mirrored_.store(on); }
  std::int64_t droppedFrameCount() const { return dropped_.load(); }

  // Hands one frame to the handler (the session calls this).
  void deliver(std::shared_ptr<SampleBuffer> sample);

 private:
  std::mutex mutex_;
  Handler handler_;
  std::shared_ptr<foundation::DispatchQueue> queue_;
  std::atomic<bool> discardLate_{true};
  std::atomic<int> orientation_{1};
  std::atomic<bool> mirrored_{false};
  std::atomic<bool> busy_{false};
  std::atomic<std::int64_t> dropped_{0};
};

class CaptureSession {
 public:
  CaptureSession();
  ~CaptureSession();

  CaptureSessionPreset sessionPreset() const;
  // Every camera input must support the preset.
  bool canSetSessionPreset(CaptureSessionPreset preset) const;
  bool setSessionPreset(CaptureSessionPreset preset);

  void beginConfiguration();
  void commitConfiguration();

  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(std::shared_ptr<CaptureDeviceInput> input);
  void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;

  bool canAddOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) const;
  void addOutput(std::shared_ptr<CaptureVideoDataOutput> output);
  void removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output);

  void startRunning();
  void stopRunning();
  bool isRunning() const;
  // How often the configuration was committed (for tests).
  int commitCount() const;

 private:
  void restartCameraLocked();
  mutable std::mutex mutex_;
  CaptureSessionPreset preset_ = CaptureSessionPreset::Preset640x480;
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
  std::shared_ptr<CaptureVideoDataOutput> output_;
  int configurationDepth_ = 0;
  bool pendingRestart_ = false;
  bool running_ = false;
  int commits_ = 0;
  std::unique_ptr<SyntheticCamera> camera_;
};

}  // namespace media
