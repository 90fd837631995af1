#pragma once
// A capture session: a preset, a camera input and a microphone input, one video data output
// and one audio data output, configured inside beginConfiguration / commitConfiguration
// (changes take effect at the outermost commit), started and stopped with notifications.
// While running with a camera input and a video output, the camera's source (the synthetic
// picture, or a libavdevice device; a device that cannot be opened delivers nothing) at the
// preset's size and the device's frame rate delivers BGRA sample buffers to the output's
// handler on the output's queue; with alwaysDiscardsLateVideoFrames a frame is dropped
// while the previous one is still being handled. With a microphone input and an audio
// output, the microphone is read on its own thread in blocks of 1024 mono samples that go
// to the audio output. A change that leaves a source's settings as they were keeps it
// running. Any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/CaptureDataOutput.h"
#include "platform/media/CaptureDevice.h"

namespace foundation {
class DispatchQueue;
}

namespace media {

class Camera;
class CaptureAudioDataOutput;
class MicrophoneCapture;
struct SampleBuffer;

inline constexpr const char* kCaptureSessionDidStartRunningNotification = "CaptureSessionDidStartRunningNotification";
inline constexpr const char* kCaptureSessionDidStopRunningNotification = "CaptureSessionDidStopRunningNotification";

class CaptureVideoDataOutput : public CaptureDataOutput, public std::enable_shared_from_this<CaptureVideoDataOutput> {
 public:
  bool alwaysDiscardsLateVideoFrames() const { return discardLate_.load(); }
  void setAlwaysDiscardsLateVideoFrames(bool on) { discardLate_.store(on); }
  // The connection's orientation (the platform's numbers; 1 portrait, 3 landscape right,
  // 4 landscape left) and mirroring. The synthetic camera's scene is upright in portrait and
  // turned across the frame in the landscape ones.
  int videoOrientation() const { return orientation_.load(); }
  void setVideoOrientation(int orientation) { orientation_.store(orientation); }
  bool isVideoMirrored() const { return mirrored_.load(); }
  void setVideoMirrored(bool on) { mirrored_.store(on); }
  std::int64_t droppedFrameCount() const { return dropped_.load(); }

  // Hands one frame to the handler (the session calls this).
  void deliver(std::shared_ptr<SampleBuffer> sample);

 private:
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

  // One camera that supports the preset, and one microphone.
  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(std::shared_ptr<CaptureDeviceInput> input);
  void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;

  bool canAddOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) const;
  void addOutput(std::shared_ptr<CaptureVideoDataOutput> output);
  void removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output);
  bool canAddOutput(const std::shared_ptr<CaptureAudioDataOutput>& output) const;
  void addOutput(std::shared_ptr<CaptureAudioDataOutput> output);
  void removeOutput(const std::shared_ptr<CaptureAudioDataOutput>& output);

  void startRunning();
  void stopRunning();
  bool isRunning() const;
  // How often the configuration was committed (for tests).
  int commitCount() const;

 private:
  // What a running camera or microphone was started with.
  struct SourceKey {
    std::shared_ptr<CaptureDevice> device;
    std::shared_ptr<void> output;
    CaptureSessionPreset preset = CaptureSessionPreset::Unknown;
    double frameRate = 0;
    bool operator==(const SourceKey&) const = default;
  };
  // Starts, stops or restarts the camera and the microphone to match the configuration
  // (at the outermost commit when inside one).
  void restartCaptureLocked();
  void restartCameraLocked();
  void restartMicrophoneLocked();
  std::shared_ptr<CaptureDeviceInput> inputLocked(CaptureMediaType type) const;
  mutable std::mutex mutex_;
  CaptureSessionPreset preset_ = CaptureSessionPreset::Preset640x480;
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
  std::shared_ptr<CaptureVideoDataOutput> output_;
  std::shared_ptr<CaptureAudioDataOutput> audioOutput_;
  int configurationDepth_ = 0;
  bool pendingRestart_ = false;
  bool running_ = false;
  int commits_ = 0;
  std::unique_ptr<Camera> camera_;
  SourceKey cameraKey_;
  std::unique_ptr<MicrophoneCapture> microphone_;
  SourceKey microphoneKey_;
};

}  // namespace media
