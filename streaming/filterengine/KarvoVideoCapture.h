#pragma once
// The filter engine's own camera source: records camera and microphone with a capture
// session, runs each camera frame through the engine (KarvoRealTimeProcessor) into one
// 640 x 360 output picture, and hands that picture to a preview delegate on the main queue;
// microphone samples go to a second delegate unchanged. At most one camera frame waits for
// the engine (a capacity-1 hand-over); later ones are dropped.
// Queues: "SessionQueue" (set-up, camera switch), "Video Capture Queue" and "Audio Capture
// Queue" (the session's callbacks), the engine's queue (rendering), the main queue
// (delivery). Public operations: any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/media/CaptureDevice.h"

namespace foundation {
class SerialQueue;
}
namespace media {
class CaptureAudioDataOutput;
class CaptureSession;
class CaptureVideoDataOutput;
class PixelBuffer;
struct SampleBuffer;
}  // namespace media
class KarvoRealTimeProcessor;

class KarvoVideoCapturePreviewDelegate {
 public:
  virtual ~KarvoVideoCapturePreviewDelegate() = default;
  // On the main queue; the picture is reused for the next frame once this returns.
  virtual void pixelBufferReadyForDisplay(const std::shared_ptr<media::PixelBuffer>&) {}
};

class KarvoCaptureOutDelegate {
 public:
  virtual ~KarvoCaptureOutDelegate() = default;
  // On "Audio Capture Queue".
  virtual void audioCaptureOutput(const std::shared_ptr<media::SampleBuffer>& sample) = 0;
};

class KarvoVideoCapture {
 public:
  static KarvoVideoCapture& sharedInstance();
  KarvoVideoCapture();
  ~KarvoVideoCapture();

  void setupCaptureSessionAndStart();
  bool initCaptureSession();
  void pauseCaptureSession();
  void resumeCaptureSession();
  void cameraSwitch();
  void setupPreset();
  bool needMirror() const;
  static std::shared_ptr<media::CaptureDevice> audioDevice();
  static std::shared_ptr<media::CaptureDevice> videoDeviceWithPosition(media::CaptureDevicePosition position);

  // The session's video callback: into the hand-over, then one render task on the engine's
  // queue; false when a frame already waits (this one is dropped).
  bool captureOutputVideo(std::shared_ptr<media::SampleBuffer> sample);
  void captureOutputAudio(std::shared_ptr<media::SampleBuffer> sample);

  void setPreviewDelegate(std::weak_ptr<KarvoVideoCapturePreviewDelegate> d);
  void setCaptureOutputDelegate(std::weak_ptr<KarvoCaptureOutDelegate> d);
  KarvoRealTimeProcessor& realTimeProcessor() { return *processor_; }
  foundation::SerialQueue& sessionQueue() { return *sessionQueue_; }
  std::shared_ptr<media::CaptureSession> captureSession() const;
  std::shared_ptr<media::CaptureDeviceInput> videoDeviceInput() const;
  std::int64_t renderedFrameCount() const { return rendered_.load(); }
  std::int64_t droppedFrameCount() const { return dropped_.load(); }

 private:
  void renderNext();

  std::unique_ptr<foundation::SerialQueue> sessionQueue_;
  std::shared_ptr<foundation::SerialQueue> videoQueue_, audioQueue_;
  std::unique_ptr<KarvoRealTimeProcessor> processor_;
  mutable std::mutex mutex_;  // guards everything below but the counters
  std::shared_ptr<media::SampleBuffer> waiting_;
  bool handOverMade_ = false;
  std::shared_ptr<media::PixelBuffer> resultBuffer_;
  std::weak_ptr<KarvoVideoCapturePreviewDelegate> previewDelegate_;
  std::weak_ptr<KarvoCaptureOutDelegate> captureOutputDelegate_;
  std::shared_ptr<media::CaptureSession> session_;
  std::shared_ptr<media::CaptureDeviceInput> videoDeviceInput_;
  std::shared_ptr<media::CaptureVideoDataOutput> videoDataOutput_;
  std::shared_ptr<media::CaptureAudioDataOutput> audioDataOutput_;
  std::atomic<std::int64_t> rendered_{0}, dropped_{0};
};
