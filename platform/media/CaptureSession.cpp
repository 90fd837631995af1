#include "platform/media/CaptureSession.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"

namespace media {

void CaptureVideoDataOutput::setSampleBufferDelegate(Handler handler, std::shared_ptr<foundation::DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  queue_ = std::move(queue);
}

void CaptureVideoDataOutput::deliver(std::shared_ptr<SampleBuffer> sample) {
  Handler handler;
  std::shared_ptr<foundation::DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
    queue = queue_;
  }
  if (!handler || !queue) return;
  if (discardLate_.load() && busy_.exchange(true)) {
    dropped_.fetch_add(1);
    return;
  }
  busy_.store(true);
  queue->async([self = shared_from_this(), handler = std::move(handler), sample = std::move(sample)]() mutable {
    handler(std::move(sample));
    self->busy_.store(false);
  });
}

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession() {
  std::unique_ptr<SyntheticCamera> camera;
  {
    std::lock_guard lock(mutex_);
    camera = std::move(camera_);
  }
  if (camera) camera->stopRunning();
}

CaptureSessionPreset CaptureSession::sessionPreset() const {
  std::lock_guard lock(mutex_);
  return preset_;
}

bool CaptureSession::canSetSessionPreset(CaptureSessionPreset preset) const {
  if (preset == CaptureSessionPreset::Unknown) return false;
  std::lock_guard lock(mutex_);
  return std::all_of(inputs_.begin(), inputs_.end(),
                     [&](const auto& input) { return input->device()->supportsAVCaptureSessionPreset(preset); });
}

bool CaptureSession::setSessionPreset(CaptureSessionPreset preset) {
  if (!canSetSessionPreset(preset)) return false;
  std::lock_guard lock(mutex_);
  preset_ = preset;
  restartCameraLocked();
  return true;
}

void CaptureSession::beginConfiguration() {
  std::lock_guard lock(mutex_);
  ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
  std::lock_guard lock(mutex_);
  if (configurationDepth_ == 0) return;
  if (--configurationDepth_ == 0) {
    ++commits_;
    if (pendingRestart_) restartCameraLocked();
  }
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  if (!input || !input->device()) return false;
  std::lock_guard lock(mutex_);
  // One camera at a time, and it must support the session's preset.
  return inputs_.empty() && input->device()->supportsAVCaptureSessionPreset(preset_);
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
  if (!canAddInput(input)) return;
  std::lock_guard lock(mutex_);
  inputs_.push_back(std::move(input));
  restartCameraLocked();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  std::lock_guard lock(mutex_);
  inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
  restartCameraLocked();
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
  restartCameraLocked();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) {
  std::lock_guard lock(mutex_);
  if (output_ == output) output_.reset();
  restartCameraLocked();
}

void CaptureSession::startRunning() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return;
    running_ = true;
    restartCameraLocked();
  }
  foundation::NotificationCenter::defaultCenter().post(kCaptureSessionDidStartRunningNotification, this);
}

void CaptureSession::stopRunning() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    restartCameraLocked();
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

void CaptureSession::restartCameraLocked() {
  if (configurationDepth_ > 0) {
    pendingRestart_ = true;
    return;
  }
  pendingRestart_ = false;
  if (camera_) camera_->stopRunning();
  camera_.reset();
  if (!running_ || inputs_.empty() || !output_) return;
  int width = 0, height = 0;
  captureSessionPresetSize(preset_, width, height);
  const auto& device = inputs_.front()->device();
  const double rate = device->activeMaxFrameRate() > 0 ? device->activeMaxFrameRate() : 30;
  camera_ = std::make_unique<SyntheticCamera>(width, height, static_cast<int>(rate));
  std::weak_ptr<CaptureVideoDataOutput> output = output_;
  camera_->startRunning([output](std::shared_ptr<SampleBuffer> sample) {
    if (auto o = output.lock()) o->deliver(std::move(sample));
  });
}

}  // namespace media
