#include "streaming/filterengine/KarvoVideoCapture.h"

#include <chrono>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GLContext.h"
#include "streaming/filterengine/KarvoRealTimeProcessor.h"

namespace {
constexpr int kOutputWidth = 640, kOutputHeight = 360;
// How long a frame waits for the display to give the output picture back before it is dropped.
constexpr auto kDisplayWait = std::chrono::milliseconds(200);
}  // namespace

KarvoVideoCapture& KarvoVideoCapture::sharedInstance() {
  static KarvoVideoCapture instance;
  return instance;
}

KarvoVideoCapture::KarvoVideoCapture()
    : sessionQueue_(std::make_unique<foundation::SerialQueue>("SessionQueue")),
      videoQueue_(std::make_shared<foundation::SerialQueue>("Video Capture Queue")),
      audioQueue_(std::make_shared<foundation::SerialQueue>("Audio Capture Queue")) {
  // The engine asks for OpenGL ES 3 and keeps 2 where the context does not offer it.
  processor_ = std::make_unique<KarvoRealTimeProcessor>(3, nullptr);
}

KarvoVideoCapture::~KarvoVideoCapture() {
  sessionQueue_->sync([this] {
    if (session_) session_->stopRunning();
  });
  // Callbacks already posted run now, then the renders they queued, before the engine goes.
  videoQueue_->sync([] {});
  audioQueue_->sync([] {});
  processor_->queue().sync([] {});
}

void KarvoVideoCapture::setupCaptureSessionAndStart() {
  sessionQueue_->async([this] {
    bool haveSession;
    {
      std::lock_guard lock(mutex_);
      haveSession = session_ != nullptr;
    }
    if (!haveSession) initCaptureSession();
    resumeCaptureSession();
  });
}

bool KarvoVideoCapture::initCaptureSession() {
  auto session = std::make_shared<media::CaptureSession>();
  session->beginConfiguration();
  if (auto input = media::CaptureDeviceInput::deviceInputWithDevice(audioDevice()); input && session->canAddInput(input)) {
    session->addInput(input);
  }
  auto audioOutput = std::make_shared<media::CaptureAudioDataOutput>();
  audioOutput->setSampleBufferDelegate([this](std::shared_ptr<media::SampleBuffer> s) { captureOutputAudio(std::move(s)); },
                                       audioQueue_);
  if (session->canAddOutput(audioOutput)) session->addOutput(audioOutput);
  std::shared_ptr<media::CaptureDeviceInput> videoInput;
  if (auto input = media::CaptureDeviceInput::deviceInputWithDevice(videoDeviceWithPosition(media::CaptureDevicePosition::Back));
      input && session->canAddInput(input)) {
    session->addInput(input);
    videoInput = input;
  }
  auto videoOutput = std::make_shared<media::CaptureVideoDataOutput>();
  videoOutput->setAlwaysDiscardsLateVideoFrames(true);
  videoOutput->setSampleBufferDelegate([this](std::shared_ptr<media::SampleBuffer> s) { captureOutputVideo(std::move(s)); },
                                       videoQueue_);
  const bool videoAdded = session->canAddOutput(videoOutput);
  if (videoAdded) session->addOutput(videoOutput);
  session->setSessionPreset(media::CaptureSessionPreset::Preset640x480);
  session->commitConfiguration();
  std::lock_guard lock(mutex_);
  audioDataOutput_ = audioOutput;
  videoDeviceInput_ = videoInput;
  if (videoAdded) videoDataOutput_ = videoOutput;
  session_ = session;
  return true;
}

void KarvoVideoCapture::pauseCaptureSession() {
  if (auto s = captureSession(); s && s->isRunning()) s->stopRunning();
}

void KarvoVideoCapture::resumeCaptureSession() {
  if (auto s = captureSession(); s && !s->isRunning()) s->startRunning();
}

void KarvoVideoCapture::cameraSwitch() {
  sessionQueue_->async([this] {
    auto session = captureSession();
    if (!session) return;
    auto current = videoDeviceInput();
    using P = media::CaptureDevicePosition;
    const P position = current && current->device() ? current->device()->position() : P::Unspecified;
    const P target = position == P::Back ? P::Front : position == P::Front ? P::Back : P::Back;
    auto input = media::CaptureDeviceInput::deviceInputWithDevice(videoDeviceWithPosition(target));
    session->beginConfiguration();
    if (current) session->removeInput(current);
    if (input && session->canAddInput(input)) {
      session->addInput(input);
      std::lock_guard lock(mutex_);
      videoDeviceInput_ = input;
    } else if (current) {
      session->addInput(current);
    }
    session->commitConfiguration();
    setupPreset();
  });
}

void KarvoVideoCapture::setupPreset() {
  auto apply = [this] {
    auto session = captureSession();
    if (!session || session->sessionPreset() == media::CaptureSessionPreset::Preset640x480) return;
    session->stopRunning();
    session->beginConfiguration();
    session->setSessionPreset(media::CaptureSessionPreset::Preset640x480);
    session->commitConfiguration();
    session->startRunning();
  };
  if (sessionQueue_->isCurrent()) {
    apply();
  } else {
    sessionQueue_->async(apply);
  }
}

bool KarvoVideoCapture::needMirror() const {
  auto input = videoDeviceInput();
  return input && input->device() && input->device()->position() == media::CaptureDevicePosition::Front;
}

std::shared_ptr<media::CaptureDevice> KarvoVideoCapture::audioDevice() {
  const auto devices = media::CaptureDevice::devicesWithMediaType(media::CaptureMediaType::Audio);
  return devices.empty() ? nullptr : devices.front();
}

std::shared_ptr<media::CaptureDevice> KarvoVideoCapture::videoDeviceWithPosition(media::CaptureDevicePosition position) {
  std::shared_ptr<media::CaptureDevice> found;
  for (const auto& d : media::CaptureDevice::devicesWithMediaType(media::CaptureMediaType::Video)) {
    if (d->position() == position) found = d;  // the last one at that position
  }
  return found;
}

bool KarvoVideoCapture::captureOutputVideo(std::shared_ptr<media::SampleBuffer> sample) {
  {
    std::lock_guard lock(mutex_);
    if (waiting_) {
      dropped_.fetch_add(1);
      return false;
    }
    waiting_ = std::move(sample);
  }
  processor_->queue().async([this] { renderNext(); });
  return true;
}

void KarvoVideoCapture::renderNext() {
  std::shared_ptr<media::SampleBuffer> sample;
  std::shared_ptr<media::PixelBuffer> result;
  {
    std::lock_guard lock(mutex_);
    sample = std::move(waiting_);
    waiting_.reset();
    if (!sample) return;
    if (!resultBuffer_ || resultBuffer_->width() != kOutputWidth || resultBuffer_->height() != kOutputHeight) {
      resultBuffer_ = std::make_shared<media::PixelBuffer>(kOutputWidth, kOutputHeight);
    }
    result = resultBuffer_;
  }
  // The capture object and this task hold the picture; a third owner is the previous frame's
  // hand-over to the display, still pending. Wait for it, but not for ever.
  const auto deadline = std::chrono::steady_clock::now() + kDisplayWait;
  while (result.use_count() > 2) {
    if (std::chrono::steady_clock::now() > deadline) {
      dropped_.fetch_add(1);
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  processor_->effectPixelBuffer(*sample, *result, needMirror(), 1, 0);
  rendered_.fetch_add(1);
  std::weak_ptr<KarvoVideoCapturePreviewDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = previewDelegate_;
  }
  foundation::mainQueue().async([delegate, result] {
    if (auto d = delegate.lock()) d->pixelBufferReadyForDisplay(result);
  });
}

void KarvoVideoCapture::captureOutputAudio(std::shared_ptr<media::SampleBuffer> sample) {
  std::shared_ptr<KarvoCaptureOutDelegate> d;
  {
    std::lock_guard lock(mutex_);
    d = captureOutputDelegate_.lock();
  }
  if (d) d->audioCaptureOutput(sample);
}

void KarvoVideoCapture::setPreviewDelegate(std::weak_ptr<KarvoVideoCapturePreviewDelegate> d) {
  std::lock_guard lock(mutex_);
  previewDelegate_ = std::move(d);
}

void KarvoVideoCapture::setCaptureOutputDelegate(std::weak_ptr<KarvoCaptureOutDelegate> d) {
  std::lock_guard lock(mutex_);
  captureOutputDelegate_ = std::move(d);
}

std::shared_ptr<media::CaptureSession> KarvoVideoCapture::captureSession() const {
  std::lock_guard lock(mutex_);
  return session_;
}

std::shared_ptr<media::CaptureDeviceInput> KarvoVideoCapture::videoDeviceInput() const {
  std::lock_guard lock(mutex_);
  return videoDeviceInput_;
}
