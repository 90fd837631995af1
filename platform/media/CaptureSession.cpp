/*
 * Turns a session's inputs, outputs, preset and running state into at most one running camera and
 * one running microphone. Each change is stored under mutex_ and ends in restartCaptureLocked,
 * which works out what should run, compares it with what does and restarts only what differs.
 * Between beginConfiguration and the matching commitConfiguration, changes are recorded but
 * capture is left alone. Frames take another path: the source's callback calls the output's
 * deliver, which queues the handler and does not touch the session's mutex_.
 */
#include "platform/media/CaptureSession.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AVDeviceCamera.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/MicrophoneCapture.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

void CaptureVideoDataOutput::deliver(std::shared_ptr<SampleBuffer> sample) {
  Handler handler;
  std::shared_ptr<foundation::DispatchQueue> queue;
  if (!currentDelegate(handler, queue)) return;
  // exchange marks the output busy and tells whether it already was, in one atomic step. With late
  // frames discarded, a frame that arrives while another is queued or being handled is counted as
  // dropped; otherwise the exchange is skipped and every frame is queued.
  if (discardLate_.load() && busy_.exchange(true)) {
    dropped_.fetch_add(1);
    return;
  }
  busy_.store(true);
  // Holding self keeps the output alive until the task has run; busy_ clears only after the
  // handler returns, so its running time counts too.
  queue->async([self = shared_from_this(), handler = std::move(handler), sample = std::move(sample)]() mutable {
    handler(std::move(sample));
    self->busy_.store(false);
  });
}

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession() {
  // Taken out under the lock but stopped after it is released, so waiting for the last frame does
  // not hold mutex_.
  std::unique_ptr<Camera> camera;
  std::unique_ptr<MicrophoneCapture> microphone;
  {
    std::lock_guard lock(mutex_);
    camera = std::move(camera_);
    microphone = std::move(microphone_);
  }
  if (camera) camera->stopRunning();
  if (microphone) microphone->stopRunning();
}

CaptureSessionPreset CaptureSession::sessionPreset() const {
  std::lock_guard lock(mutex_);
  return preset_;
}

bool CaptureSession::canSetSessionPreset(CaptureSessionPreset preset) const {
  if (preset == CaptureSessionPreset::Unknown) return false;
  std::lock_guard lock(mutex_);
  const auto camera = inputLocked(CaptureMediaType::Video);
  return !camera || camera->device()->supportsAVCaptureSessionPreset(preset);
}

bool CaptureSession::setSessionPreset(CaptureSessionPreset preset) {
  if (!canSetSessionPreset(preset)) return false;
  std::lock_guard lock(mutex_);
  preset_ = preset;
  restartCaptureLocked();
  return true;
}

void CaptureSession::beginConfiguration() {
  std::lock_guard lock(mutex_);
  ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
  std::lock_guard lock(mutex_);
  if (configurationDepth_ == 0) return;
  // Only the outermost commit counts: after two begins, the first commit leaves the depth at 1 and
  // restarts nothing. Swapping cameras inside one pair thus costs a single restart.
  if (--configurationDepth_ == 0) {
    ++commits_;
    if (pendingRestart_) restartCaptureLocked();
  }
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  if (!input || !input->device()) return false;
  std::lock_guard lock(mutex_);
  const auto& device = input->device();
  // One input per media type: the old camera must be removed before another can be added.
  if (inputLocked(device->mediaType())) return false;
  switch (device->mediaType()) {
    case CaptureMediaType::Video: return device->supportsAVCaptureSessionPreset(preset_);
    case CaptureMediaType::Audio: return device->microphone() != nullptr;
    case CaptureMediaType::Unknown: break;
  }
  return false;
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
  if (!canAddInput(input)) return;
  std::lock_guard lock(mutex_);
  inputs_.push_back(std::move(input));
  restartCaptureLocked();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  std::lock_guard lock(mutex_);
  inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
  restartCaptureLocked();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) const {
  std::lock_guard lock(mutex_);
  return output && !output_;
}

void CaptureSession::addOutput(std::shared_ptr<CaptureVideoDataOutput> output) {
  if (!canAddOutput(output)) return;
  std::lock_guard lock(mutex_);
  output_ = std::move(output);
  restartCaptureLocked();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) {
  std::lock_guard lock(mutex_);
  if (output_ == output) output_.reset();
  restartCaptureLocked();
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureAudioDataOutput>& output) const {
  std::lock_guard lock(mutex_);
  return output && !audioOutput_;
}

void CaptureSession::addOutput(std::shared_ptr<CaptureAudioDataOutput> output) {
  if (!canAddOutput(output)) return;
  std::lock_guard lock(mutex_);
  audioOutput_ = std::move(output);
  restartCaptureLocked();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureAudioDataOutput>& output) {
  std::lock_guard lock(mutex_);
  if (audioOutput_ == output) audioOutput_.reset();
  restartCaptureLocked();
}

void CaptureSession::startRunning() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
    running_ = true;
    restartCaptureLocked();
  }
  // Posted once the lock is released, so an observer may call back into the session.
  foundation::NotificationCenter::defaultCenter().post(kCaptureSessionDidStartRunningNotification, this);
}

void CaptureSession::stopRunning() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    restartCaptureLocked();
  }
  foundation::NotificationCenter::defaultCenter().post(kCaptureSessionDidStopRunningNotification, this);
}

bool CaptureSession::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

int CaptureSession::commitCount() const {
  std::lock_guard lock(mutex_);
  return commits_;
}

std::shared_ptr<CaptureDeviceInput> CaptureSession::inputLocked(CaptureMediaType type) const {
  for (const auto& input : inputs_) {
    if (input->device()->hasMediaType(type)) return input;
  }
  return nullptr;
}

void CaptureSession::restartCaptureLocked() {
  if (configurationDepth_ > 0) {
    pendingRestart_ = true;
    return;
  }
  pendingRestart_ = false;
  restartCameraLocked();
  restartMicrophoneLocked();
}

void CaptureSession::restartCameraLocked() {
  const auto input = inputLocked(CaptureMediaType::Video);
  // An empty key means that nothing should run; it stays empty unless the session runs with both a
  // camera and a video output.
  SourceKey wanted;
  if (running_ && input && output_) {
    const auto& device = input->device();
    // A device whose rate was never set reports 0 and gets 30. A rate changed on the device is
    // noticed only when the session next gets here.
    wanted = {device, output_, preset_, device->activeMaxFrameRate() > 0 ? device->activeMaxFrameRate() : 30};
  }
  if (camera_ && wanted == cameraKey_) return;
  // The old camera is stopped and destroyed before the new one is made, so the two never feed the
  // output together. mutex_ is held while stopRunning waits, so the frame callback must not need
  // it.
  if (camera_) camera_->stopRunning();
  camera_.reset();
  cameraKey_ = wanted;
  if (!wanted.device) return;
  int width = 0, height = 0;
  captureSessionPresetSize(preset_, width, height);
  const int rate = static_cast<int>(wanted.frameRate);
  const auto& source = wanted.device->source();
  if (source.kind == CaptureSourceKind::AVDevice) {
    camera_ = std::make_unique<AVDeviceCamera>(source, width, height, rate);
  } else {
    // The synthetic scene stands upright before a device held in portrait. A connection in a
    // landscape orientation gets the sensor's rows, which lie across that scene: turned one
    // way for the front camera and the other way for the back one, as the two are mounted.
    std::weak_ptr<CaptureVideoDataOutput> connection = output_;
    const bool front = wanted.device->position() == CaptureDevicePosition::Front;
    camera_ = std::make_unique<SyntheticCamera>(width, height, rate, [connection, front] {
      // Reads the orientation when called, not when the camera is made; an output that is gone
      // counts as 1, no turn. For the front camera 4 gives -90 and 3 gives 90; for the back one 4
      // gives 90 and 3 gives -90.
      const auto o = connection.lock();
      const int orientation = o ? o->videoOrientation() : 1;
      if (orientation != 3 && orientation != 4) return 0;
      const int turn = front ? -90 : 90;
      return orientation == 4 ? turn : -turn;
    });
  }
  std::weak_ptr<CaptureVideoDataOutput> output = output_;
  // The weak pointer keeps the camera from holding the output alive; frames for an output that is
  // gone are discarded.
  camera_->startRunning([output](std::shared_ptr<SampleBuffer> sample) {
    if (auto o = output.lock()) o->deliver(std::move(sample));
  });
}

void CaptureSession::restartMicrophoneLocked() {
  const auto input = inputLocked(CaptureMediaType::Audio);
  SourceKey wanted;
  // The key leaves preset and rate at their defaults, so a new preset restarts the camera but not
  // the microphone.
  if (running_ && input && audioOutput_) wanted = {input->device(), audioOutput_};
  if (microphone_ && wanted == microphoneKey_) return;
  if (microphone_) microphone_->stopRunning();
  microphone_.reset();
  microphoneKey_ = wanted;
  if (!wanted.device) return;
  microphone_ = std::make_unique<MicrophoneCapture>(wanted.device->microphone());
  std::weak_ptr<CaptureAudioDataOutput> output = audioOutput_;
  microphone_->startRunning([output](std::shared_ptr<SampleBuffer> sample) {
    if (auto o = output.lock()) o->deliver(std::move(sample));
  });
}

}  // namespace media
