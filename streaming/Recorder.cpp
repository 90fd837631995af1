#include "streaming/Recorder.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "streaming/KWLRecorderStatisticsCallback.h"
#include "streaming/KWLRecorderStatisticsServices.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/RecorderPreviewLayer.h"
#include "streaming/VideoSessionManager.h"
#include "streaming/encoders/AACEncoder.h"
#include "streaming/encoders/H264HwEncoderImpl.h"
#include "streaming/encoders/RTEncoder.h"
#include "streaming/filters/CameraFocusManager.h"
#include "streaming/filters/KWLCMSampleBufferUtil.h"
#include "streaming/filters/KWLGPUImageBeautyFilter.h"
#include "streaming/filters/KWLGPUImageChain.h"
#include "streaming/filters/KWLGPUImageRawDataInput.h"
#include "streaming/filters/KWLGPUImageVideoOutput.h"
#include "streaming/publisher/FlvRtmpPublisher.h"
#include "streaming/publisher/KWLRTMPStreamerInterface.h"
#include "streaming/publisher/RTAdaptiveBitrateManager.h"
#include "streaming/publisher/Publisher.h"

namespace {

constexpr const char* kLog = "Recorder";
constexpr std::int32_t kMaxWaitingUnits = 50;
constexpr std::int32_t kMaxLostInARow = 60;

// The preview's turn for the status bar's orientation and the camera in use.
media::GPURotationMode previewRotation(std::int64_t orientation, bool front) {
  using R = media::GPURotationMode;
  if (front) {
    switch (orientation) {
      case 1: return R::RotateRightFlipVertical;
      case 2: return R::Rotate180;
      case 4: return R::FlipVertical;
      default: return R::FlipHorizontal;
    }
  }
  switch (orientation) {
    case 1: return R::RotateLeft;
    case 4: return R::Rotate180;
    default: return R::NoRotation;
  }
}

bool publisherConnected() {
  bool connected = false;
  publisher_inspect([&](FlvRtmpPublisher* p) { connected = p && p->isConnected(); });
  return connected;
}

void setIdleTimerDisabled(bool disabled) {
  foundation::mainQueue().async([disabled] { ui::Application::shared().setIdleTimerDisabled(disabled); });
}

}  // namespace

Recorder::Recorder() = default;

Recorder::~Recorder() {
  observers_.clear();
  if (reachability_) reachability_->stop();
  if (session_) session_->stopRunning();
  // A recorder let go without endSession still ends the GoPro's reader (its stop
  // interrupts the read that waits for the camera).
  if (goProController_) goProController_->stopLive();
  // The audio is stopped from a thread of its own: the last owner may be the audio queue's
  // own thread (inside a delivery), which cannot wait for itself.
  std::lock_guard lock(aacMutex_);
  if (aacEncoder_) std::thread([aac = aacEncoder_] { aac->stop(); }).detach();
}

std::shared_ptr<Recorder> Recorder::initFilterWithServer(
    const std::string& server, const std::string& /*username*/, const std::string& /*password*/,
    std::shared_ptr<media::GPUInput> preview, std::shared_ptr<ui::View> playerCarrier, bool mute,
    std::weak_ptr<StreamingCallbackListener> callbackListener, bool usingFrontCamera, bool usingTorch,
    std::int32_t videoWithFrameSize, float audioRate, std::int64_t andVideoBitRate, std::int64_t keyFrameInterval,
    std::int64_t framesPerSecond, bool andShowVideo, bool didSupportLanscape, Environment environment) {
  std::shared_ptr<Recorder> recorder(new Recorder());
  recorder->setDelegate(std::move(callbackListener));
  if (!recorder->construct(server, std::move(preview), std::move(playerCarrier), mute, usingFrontCamera, usingTorch,
                           videoWithFrameSize, audioRate, andVideoBitRate, keyFrameInterval, framesPerSecond,
                           andShowVideo, didSupportLanscape, std::move(environment))) {
    recorder->observers_.clear();
    if (recorder->reachability_) recorder->reachability_->stop();
    return nullptr;
  }
  return recorder;
}

void Recorder::startReachability(const Environment& environment) {
  // Reachability of the internet route.
  std::weak_ptr<Recorder> weak = weak_from_this();
  reachability_ = environment.networkWatch;
  if (!reachability_ && KWLRecorderStatisticsServices::shared().makeNetworkWatch) {
    reachability_ = KWLRecorderStatisticsServices::shared().makeNetworkWatch();
  }
  if (reachability_) {
    reachability_->start([weak](int status) {
      foundation::mainQueue().async([weak, status] {
        if (auto self = weak.lock()) self->reachabilityChanged(status);
      });
    });
  }
}

namespace {
// Tells the broadcaster that the broadcast cannot capture sound, and where to allow it. On
// the main thread: at once when construction runs there, else as soon as it gets to it.
void showMicrophoneDeniedAlert() {
  auto show = [] {
    ui::AlertView::alert("Microphone Access Denied",
                         "This app requires access to your device's Microphone.\n\n"
                         "Please enable Microphone access for this app in Settings / Privacy / Microphone",
                         {}, std::string("Dismiss"), {})
        ->show();
  };
  if (foundation::RunLoop::isMainThread()) {
    show();
  } else {
    foundation::RunLoop::main().async(show);
  }
}
}  // namespace

bool Recorder::buildCaptureSession(std::int32_t frameSize, bool usingFrontCamera) {
  std::weak_ptr<Recorder> weak = weak_from_this();
  const auto frame = VideoSessionManager::frameSizeForCode(frameSize);
  // The capture session: microphone first.
  session_ = std::make_shared<media::CaptureSession>();
  auto microphone = media::CaptureDevice::defaultDeviceWithMediaType(media::CaptureMediaType::Audio);
  audioInput_ = media::CaptureDeviceInput::deviceInputWithDevice(microphone);
  if (!audioInput_ || !microphone->microphone()) {
    foundation::logWarning(kLog, "no microphone to capture from");
    showMicrophoneDeniedAlert();
    reportError(2, "访问麦克风失败");
    return false;
  }
  if (session_->canAddInput(audioInput_)) session_->addInput(audioInput_);
  captureQueue_ = std::make_shared<foundation::SerialQueue>("Video/Audio Capture Queue");
  auto captured = [weak](std::shared_ptr<media::SampleBuffer> sample) {
    if (auto self = weak.lock()) self->captureSample(std::move(sample));
  };
  audioOutput_ = std::make_shared<media::CaptureAudioDataOutput>();
  audioOutput_->setSampleBufferDelegate(captured, captureQueue_);
  if (session_->canAddOutput(audioOutput_)) session_->addOutput(audioOutput_);

  // The camera: the requested one, else the other, when it supports the code's preset.
  for (const auto& device : media::CaptureDevice::devicesWithMediaType(media::CaptureMediaType::Video)) {
    (device->position() == media::CaptureDevicePosition::Front ? frontCamera_ : backCamera_) = device;
  }
  auto supports = [&](const std::shared_ptr<media::CaptureDevice>& camera) {
    return frame && camera && camera->supportsAVCaptureSessionPreset(frame->preset);
  };
  auto first = usingFrontCamera ? frontCamera_ : backCamera_;
  auto second = usingFrontCamera ? backCamera_ : frontCamera_;
  currentCamera_ = supports(first) ? first : supports(second) ? second : nullptr;
  if (!currentCamera_) {
    char text[96];
    std::snprintf(text, sizeof text, "分辨率%s不支持",
                  frame ? media::captureSessionPresetName(frame->preset) : std::to_string(frameSize).c_str());
    reportError(4, text);
    return false;
  }
  VideoSessionManager::setPreset(frameSize, *session_);
  videoInput_ = media::CaptureDeviceInput::deviceInputWithDevice(currentCamera_);
  if (session_->canAddInput(videoInput_)) session_->addInput(videoInput_);
  videoOutput_ = std::make_shared<media::CaptureVideoDataOutput>();
  videoOutput_->setAlwaysDiscardsLateVideoFrames(true);
  videoOutput_->setSampleBufferDelegate(captured, captureQueue_);
  if (session_->canAddOutput(videoOutput_)) session_->addOutput(videoOutput_);
  return true;
}

// What both constructions share once the capture session exists: torch and frame rate,
// fresh work queues, and empty parameter-set caches.
// Both constructions: the stream's settings, a stop when the capture session stops
// running, and the encoder's size for the frame-size code.
void Recorder::takeStreamSettings(bool showVideo, std::int64_t keyFrameInterval, std::int32_t frameSize,
                                  std::int64_t bitRate, float audioRate, bool mute) {
  sendVideo_.store(showVideo);
  kFrameInterval_.store(keyFrameInterval);
  theVideoSize_.store(frameSize);
  theVideoRate_.store(bitRate);
  theAudioRate_.store(audioRate);
  muteSound_.store(mute);
  std::weak_ptr<Recorder> weak = weak_from_this();
  observers_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
      media::kCaptureSessionDidStopRunningNotification, session_.get(), [weak](const foundation::Notification&) {
        if (auto self = weak.lock()) self->stop();
      }));

  std::int64_t width = 0, height = 0;
  {
    std::lock_guard lock(configMutex_);
    videoProfile_ = VideoSessionManager::videoProfileForWidth(width, height, frameSize).value_or("");
  }
  videoWidth_.store(width);
  videoHeight_.store(height);
}

void Recorder::configureSessionAndQueues(bool usingTorch, std::int64_t framesPerSecond) {
  useTorch(usingTorch);
  session_->beginConfiguration();
  setFrameRate(static_cast<std::int32_t>(framesPerSecond));
  session_->commitConfiguration();

  {
    std::lock_guard lock(queueMutex_);
    movieWritingQueue_ = std::make_shared<foundation::SerialQueue>("Movie Writing Queue");
    movieProcessingQueue_ = std::make_shared<foundation::SerialQueue>("Movie Processing Queue");
  }
  portraitParameterSets_.store(false);
  landscapeParameterSets_.store(false);
}

bool Recorder::construct(const std::string& server, std::shared_ptr<media::GPUInput> preview,
                         std::shared_ptr<ui::View> playerCarrier, bool mute, bool usingFrontCamera, bool usingTorch,
                         std::int32_t frameSize, float audioRate, std::int64_t bitRate, std::int64_t keyFrameInterval,
                         std::int64_t framesPerSecond, bool showVideo, bool supportLandscape, Environment environment) {
  std::weak_ptr<Recorder> weak = weak_from_this();
  auto& center = foundation::NotificationCenter::defaultCenter();

  startReachability(environment);

  supportLanscape_ = supportLandscape;
  if (environment.lookForGoPro) setUpGoPro(environment.goProAddress);

  // The GPU chain.
  encodedWidth_ = frameSize == 4 ? 1280 : 640;
  encodedHeight_ = frameSize == 4 ? 720 : 368;
  const media::GPUSize gpuSize = frameSize == 4 ? media::GPUSize{1280, 720} : media::GPUSize{640, 480};
  filter_ = std::make_shared<KWLGPUImageBeautyFilter>();
  rawDataInput_ = std::make_shared<KWLGPUImageRawDataInput>(gpuSize);
  gpuVideoOutput_ = std::make_shared<KWLGPUImageVideoOutput>(gpuSize);
  gpuVideoOutput_->setDelegate(std::static_pointer_cast<KWLGPUImageVideoOutputDelegate>(shared_from_this()));
  glkView_ = std::move(preview);
  chain_ = std::make_unique<KWLGPUImageChain>(rawDataInput_, filter_, gpuVideoOutput_, glkView_,
                                              environment.filterAllowed);
  chain_->addGPUImageTargetsWithFilter();
  observers_.push_back(center.addObserver(KWLVideoCaptureDidSwitchCamera, this, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->rewireAfterCameraSwitch();
  }));

  if (!buildCaptureSession(frameSize, usingFrontCamera)) return false;
  videoOutput_->setVideoOrientation(4);

  {
    std::lock_guard lock(configMutex_);
    destination_ = server;
    if (const auto parts = rtmpPathFromServer(server, "", "")) {  // for the bit-rate manager
      host_ = parts->host;
      port_ = parts->port;
      path_ = parts->path;
    }
  }
  if (server.empty()) {
    reportError(1, "推流地址有误");
    return false;
  }

  takeStreamSettings(showVideo, keyFrameInterval, frameSize, bitRate, audioRate, mute);
  observers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->removeGPUImageTargets();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](const foundation::Notification&) {
    auto self = weak.lock();
    if (!self || self->goProIsLiving_.load()) return;
    self->rewireAfterCameraSwitch();
    if (self->glkView_) {
      auto view = self->glkView_;
      media::GPUProcessingContext::sharedImageProcessingContext().runAsynchronously(
          [view] { view->setInputRotation(media::GPURotationMode::NoRotation, 0); });
    }
  }));

  playerCarrier_ = std::move(playerCarrier);
  configureSessionAndQueues(usingTorch, framesPerSecond);
  currentInterfaceOrientation_.store(media::DeviceOrientation::shared().interfaceOrientation());
  observers_.push_back(center.addObserver(media::kDeviceOrientationDidChangeNotification,
                                          [weak](const foundation::Notification&) {
                                            if (auto self = weak.lock()) {
                                              self->currentInterfaceOrientation_.store(
                                                  media::DeviceOrientation::shared().interfaceOrientation());
                                            }
                                          }));

  writingQueue()->async([weak] {
    auto self = weak.lock();
    if (!self || !self->session_) return;
    self->session_->startRunning();
    self->beginReadiness();
  });
  return true;
}

// ---- listener ----

std::shared_ptr<StreamingCallbackListener> Recorder::delegate() const {
  std::lock_guard lock(listenerMutex_);
  return delegate_.lock();
}

void Recorder::setDelegate(std::weak_ptr<StreamingCallbackListener> listener) {
  std::lock_guard lock(listenerMutex_);
  delegate_ = std::move(listener);
}

void Recorder::streamingStateChanged(std::int32_t code, const std::string& message) {
  if (auto d = delegate()) d->streamingStateChanged(code, message);
}

void Recorder::streamingErrorWithMessage(std::int32_t code, const std::string& message) {
  if (auto d = delegate()) d->streamingErrorWithMessage(code, message);
}

void Recorder::goproStateChanged(std::int32_t state) {
  if (auto d = delegate()) d->goproStateChanged(state);
}

void Recorder::report(std::int32_t code, const std::string& message) { streamingStateChanged(code, message); }
void Recorder::reportError(std::int32_t code, const std::string& message) { streamingErrorWithMessage(code, message); }
void Recorder::reportGoPro(std::int32_t state) { goproStateChanged(state); }

std::shared_ptr<foundation::SerialQueue> Recorder::writingQueue() const {
  std::lock_guard lock(queueMutex_);
  return movieWritingQueue_;
}

std::shared_ptr<foundation::SerialQueue> Recorder::processingQueue() const {
  std::lock_guard lock(queueMutex_);
  return movieProcessingQueue_;
}

std::shared_ptr<KWLRecorderStatisticsCallback> Recorder::statistics() const {
  std::lock_guard lock(listenerMutex_);
  return recorderStatistics_.lock();
}

void Recorder::addRecorderStatistics(std::weak_ptr<KWLRecorderStatisticsCallback> statistics) {
  std::lock_guard lock(listenerMutex_);
  recorderStatistics_ = std::move(statistics);
}

void Recorder::setVideoWriteObserver(WriteObserver observer) {
  auto q = processingQueue();
  if (!q) return;
  auto self = shared_from_this();
  q->async([self, observer = std::move(observer)]() mutable { self->videoWriteObserver_ = std::move(observer); });
}

// ---- readiness, start, stop, end ----

void Recorder::beginReadiness() {
  auto video = nlohmann::json::object();
  video[RT_Video_Average_Bitrate_Key] = theVideoRate_.load();
  video[RT_Video_Width_Key] = videoWidth_.load();
  video[RT_Video_Height_Key] = videoHeight_.load();
  video[RT_Video_Max_KeyFrame_Interval_Key] = kFrameInterval_.load();
  video[RT_Video_Profile_Level_Key] = videoProfile();
  auto audio = nlohmann::json::object();
  audio[RT_Audio_Sample_Rate_Key] = theAudioRate_.load();
  audio[RT_Audio_Bitrate_Key] = 64000;
  rtEncoder_ = std::make_shared<RTEncoder>("audioExtradataFile.mov", video, audio);
  rtEncoder_->startEncoding();
  state_.store(AwaitingMicrophone);
}

void Recorder::start() {
  std::int32_t expected = Stopped;
  if (!state_.compare_exchange_strong(expected, Preparing)) {
    if (expected == AwaitingMicrophone || expected == FinishingReadiness) {
      reportError(0, "推流正在初始化");
    } else {
      report(1, "The streaming is already running.");
    }
    return;
  }
  auto pq = processingQueue();
  auto wq = writingQueue();
  if (!pq || !wq) {  // the session has ended
    state_.store(Stopped);
    return;
  }
  lostPackets_.store(0);
  totalLostPackets_.store(0);
  // Parameter sets an encoder drained while the last stop ran may have set a flag after
  // the stop cleared it; this start's first parameter sets must start the audio.
  portraitParameterSets_.store(false);
  landscapeParameterSets_.store(false);
  connectionSeen_.store(false);
  brokenReported_.store(false);
  dropFrame_.store(false);
  turnAwaitingKey_[0].store(false);
  turnAwaitingKey_[1].store(false);
  report(3, "Preparing to start.");
  setIdleTimerDisabled(true);
  {
    std::lock_guard lock(videoMutex_);
    numberOfVideoPackets_ = 0;
  }
  {
    std::lock_guard lock(goProMutex_);
    numberOfGoProPackets_ = 0;
  }
  auto self = shared_from_this();
  pq->async([self, wq] {
    if (self->state_.load() != Preparing) return;  // stopped while starting
    self->startBitrateManager(0);
    self->streamer_ = std::make_unique<KWLRTMPStreamerInterface>(
        self->destination(), static_cast<std::int32_t>(self->theAudioRate_.load()),
        static_cast<std::int32_t>(self->videoWidth_.load()), static_cast<std::int32_t>(self->videoHeight_.load()), static_cast<std::int32_t>(self->theVideoRate_.load()),
        self->framesPerSecond_.load(), self->rtmpTimeout_.load(),
        std::static_pointer_cast<StreamingCallbackListener>(self));
    wq->async([self] {
      if (self->state_.load() != Preparing) return;  // stopped while starting: no encoders
      auto make = [&](std::int32_t orientation, std::int64_t width, std::int64_t height) {
        auto encoder = std::make_shared<H264HwEncoderImpl>();
        encoder->setVideoOrientation(orientation);
        encoder->setFrameRate(static_cast<double>(self->framesPerSecond_.load()));
        encoder->initEncoder(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                             static_cast<std::int32_t>(self->theVideoRate_.load()),
                             static_cast<std::int32_t>(self->kFrameInterval_.load()));
        encoder->setDelegate(std::static_pointer_cast<H264HwEncoderImplDelegate>(self));
        return encoder;
      };
      const std::int64_t width = self->videoWidth_.load(), height = self->videoHeight_.load();
      self->h264HwEncoderPortrait_ = make(0, width, height);
      if (self->supportLanscape_) self->h264HwEncoderLandscape_ = make(1, height, width);
      std::int32_t preparing = Preparing;
      if (!self->state_.compare_exchange_strong(preparing, Streaming)) return;  // the stop shuts them down
      self->report(4, "Streaming started.");
    });
  });
}

void Recorder::stop() {
  // A stop while the start still connects and makes its encoders cancels the start: what
  // the start has left to do finds the state changed and ends there.
  std::int32_t expected = Streaming;
  if (!state_.compare_exchange_strong(expected, Stopping) &&
      !(expected == Preparing && state_.compare_exchange_strong(expected, Stopping))) {
    report(1, "Streaming was not runnig.");
    return;
  }
  report(5, "Streaming is stopping.");
  auto self = shared_from_this();
  if (auto wq = writingQueue()) {
    wq->async([self] {
      for (auto* encoder : {&self->h264HwEncoderPortrait_, &self->h264HwEncoderLandscape_}) {
        if (!*encoder) continue;
        (*encoder)->shutdown();
        (*encoder)->setDelegate({});
        encoder->reset();
      }
      {
        std::lock_guard lock(self->aacMutex_);
        if (self->aacEncoder_) self->aacEncoder_->stop();
      }
      self->state_.store(Stopped);
      self->report(6, "Streaming stopped.");
    });
  } else {
    state_.store(Stopped);
  }
  if (auto pq = processingQueue()) {
    pq->async([self] {
      self->portraitParameterSets_.store(false);
      self->landscapeParameterSets_.store(false);
      if (self->streamer_) self->streamer_->closeStreamer();
      self->streamer_.reset();
    });
  }
  {
    std::lock_guard lock(bitrateMutex_);
    if (bitrateManager_) bitrateManager_->stop();
  }
  setIdleTimerDisabled(false);
}

void Recorder::endSession() {
  observers_.clear();
  if (reachability_) reachability_->stop();
  if (session_) session_->stopRunning();
  removeGPUImageTargets();
  if (auto focus = std::dynamic_pointer_cast<CameraFocusManager>(tapToFocusManager_)) focus->removeTapToFocus();
  if (session_) {
    std::lock_guard lock(cameraMutex_);
    session_->removeInput(videoInput_);
    session_->removeInput(audioInput_);
    session_->removeOutput(videoOutput_);
    session_->removeOutput(audioOutput_);
  }
  if (auto layer = framePreview_.exchange(nullptr)) {
    foundation::mainQueue().async([layer] { layer->removeFromSuperview(); });
  }
  {
    std::lock_guard lock(aacMutex_);
    if (aacEncoder_) aacEncoder_->stop();
  }
  if (goProController_) {
    goProController_->stopLive();
    goProController_.reset();
  }
  std::shared_ptr<foundation::SerialQueue> writing, processing;
  {
    std::lock_guard lock(queueMutex_);
    writing = std::move(movieWritingQueue_);
    processing = std::move(movieProcessingQueue_);
  }
  // Released here: each runs what was already posted to it, then ends.
  writing.reset();
  processing.reset();
}

// ---- media path ----

void Recorder::captureSample(std::shared_ptr<media::SampleBuffer> sample) {
  auto wq = writingQueue();
  if (!wq || !sample) return;
  std::weak_ptr<Recorder> weak = weak_from_this();
  const bool video = sample->kind == media::SampleBuffer::Kind::Video;
  if (video) {
    if (auto layer = framePreview_.load()) layer->enqueueFrame(sample->pixelBuffer);
  }
  if (video && waitingCameraFrames_.fetch_add(1) >= 1) {
    waitingCameraFrames_.fetch_sub(1);
    return;
  }
  wq->async([weak, sample = std::move(sample), video] {
    auto self = weak.lock();
    if (!self) return;
    if (video) self->waitingCameraFrames_.fetch_sub(1);
    const auto state = self->state_.load();
    if (video) {
      if (state == Streaming && !self->goProIsLiving_.load()) {
        self->noteArrival(sample->presentationTimeUs);
        self->uploadCameraSample(*sample);
      }
      return;
    }
    if (state != AwaitingMicrophone || !self->rtEncoder_) return;
    self->rtEncoder_->appendSample(*sample, true);
    self->state_.store(FinishingReadiness);
    self->rtEncoder_->finishEncodingWithCompletionHandler([weak] {
      auto recorder = weak.lock();
      if (!recorder) return;
      recorder->state_.store(Stopped);
      foundation::mainQueue().async([weak] {
        if (auto r = weak.lock()) r->report(2, "Streamer is ready.");
      });
    });
  });
}

void Recorder::uploadCameraSample(const media::SampleBuffer& sample) {
  const auto& picture = sample.pixelBuffer;
  if (!picture || !rawDataInput_) return;  // a recorder without the GPU chain encodes no video
  rawDataInput_->updateDataFromBytes(picture->baseAddress(), {static_cast<double>(picture->width()),
                                                              static_cast<double>(picture->height())},
                                     picture->bytesPerRow());
  if (glkView_) {
    const auto rotation = previewRotation(media::DeviceOrientation::shared().interfaceOrientation(), needMirror());
    auto view = glkView_;
    media::GPUProcessingContext::sharedImageProcessingContext().runAsynchronously(
        [view, rotation] { view->setInputRotation(rotation, 0); });
  }
  rawDataInput_->processDataForTimestamp(sample.presentationTimeUs);
}

void Recorder::dataOutput(std::shared_ptr<media::SampleBuffer> sample) {
  auto wq = writingQueue();
  if (!wq || !sample) return;
  if (waitingFilteredFrames_.fetch_add(1) >= 1) {
    waitingFilteredFrames_.fetch_sub(1);
    return;
  }
  std::weak_ptr<Recorder> weak = weak_from_this();
  wq->async([weak, sample = std::move(sample)] {
    auto self = weak.lock();
    if (!self) return;
    self->waitingFilteredFrames_.fetch_sub(1);
    self->encodeFilteredSample(*sample);
  });
}

void Recorder::encodeFilteredSample(const media::SampleBuffer& sample) {
  std::shared_ptr<media::SampleBuffer> cropped;
  H264HwEncoderImpl* encoder = nullptr;
  if (supportLanscape_) {
    const auto orientation = currentInterfaceOrientation_.load();
    cropped = KWLCMSampleBufferUtil::cropSampleBufferWithCGImageAndOrientation(sample, orientation,
                                                                              theVideoSize_.load(), needMirror());
    encoder = (orientation == 1 || orientation == 2) ? h264HwEncoderPortrait_.get() : h264HwEncoderLandscape_.get();
  } else {
    cropped = KWLCMSampleBufferUtil::cropSampleBufferWithCGImage(sample);
    encoder = h264HwEncoderPortrait_.get();
  }
  if (!encoder || !cropped) return;
  // A turn hands the stream to the other encoder, whose last pictures belong to a stretch
  // of the stream that another size has since followed: it takes the stream up with a key
  // frame, like the camera after the GoPro, and whatever it still delivers from before
  // (a picture it held back) is dropped.
  const bool turned = lastEncoder_ && encoder != lastEncoder_;
  lastEncoder_ = encoder;
  if (turned) turnAwaitingKey_[encoder == h264HwEncoderLandscape_.get() ? 1 : 0].store(true);
  if (forceKeyFrame_.exchange(false) || turned) encoder->forceKeyFrame();
  {
    std::lock_guard lock(arrivalMutex_);
    auto at = arrivals_.find(sample.presentationTimeUs);
    auto& fifo = encodingArrivals_[encoder == h264HwEncoderLandscape_.get() ? 1 : 0];
    fifo.push_back(at == arrivals_.end() ? std::chrono::steady_clock::now() : at->second);
    if (fifo.size() > 256) fifo.pop_front();
    if (at != arrivals_.end()) arrivals_.erase(arrivals_.begin(), std::next(at));
  }
  encoder->encodeSampleBuffer(*cropped);
}

void Recorder::noteArrival(std::int64_t presentationTimeUs) {
  std::lock_guard lock(arrivalMutex_);
  arrivals_[presentationTimeUs] = std::chrono::steady_clock::now();
  while (arrivals_.size() > 64) arrivals_.erase(arrivals_.begin());
}

std::chrono::steady_clock::time_point Recorder::takeArrival(std::int32_t videoOrientation) {
  std::lock_guard lock(arrivalMutex_);
  auto& fifo = encodingArrivals_[videoOrientation == 1 ? 1 : 0];
  if (fifo.empty()) return std::chrono::steady_clock::now();
  const auto at = fifo.front();
  fifo.pop_front();
  return at;
}

void Recorder::startTheAudioEncoder() {
  std::lock_guard lock(aacMutex_);
  // A start that comes after the stop began (the starting thread was slow) would leave the
  // audio running.
  if (state_.load() != Streaming) return;
  if (!aacEncoder_) {
    aacEncoder_ = std::make_shared<AACEncoder>(theAudioRate_.load());
    aacEncoder_->mute(muteSound_.load());
    aacEncoder_->setDelegate(std::static_pointer_cast<AACEncoderDelegate>(shared_from_this()));
  }
  aacEncoder_->start();
}

void Recorder::gotSpsPps(const std::uint8_t* sps, std::int32_t spsLength, const std::uint8_t* pps,
                         std::int32_t ppsLength, std::int32_t videoOrientation) {
  if (!portraitParameterSets_.load() && !landscapeParameterSets_.load() && state_.load() == Streaming) {
    // The first parameter sets of a start start the audio, off the encoder's thread. (Not
    // those an encoder drains while stopping: they would leave the audio running after
    // the stop.)
    std::thread([self = shared_from_this()] { self->startTheAudioEncoder(); }).detach();
  }
  if (goProIsLiving_.load() || !sps || !pps || spsLength <= 0 || ppsLength <= 0) return;
  auto pq = processingQueue();
  if (!pq) return;
  std::vector<std::uint8_t> spsCopy(sps, sps + spsLength), ppsCopy(pps, pps + ppsLength);
  (videoOrientation == 1 ? landscapeParameterSets_ : portraitParameterSets_).store(true);
  auto self = shared_from_this();
  pq->async([self, spsCopy = std::move(spsCopy), ppsCopy = std::move(ppsCopy), videoOrientation]() mutable {
    if (self->state_.load() != Streaming || !self->streamer_) return;
    self->streamer_->updateSPSAndPPS(spsCopy.data(), static_cast<std::int32_t>(spsCopy.size()), ppsCopy.data(),
                                     static_cast<std::int32_t>(ppsCopy.size()), videoOrientation);
  });
}

void Recorder::gotEncodedData(const std::uint8_t* data, std::int32_t size, bool isKeyFrame, std::uint32_t pts,
                              std::int32_t videoOrientation) {
  if (goProIsLiving_.load() || !data || size <= 0) return;
  auto pq = processingQueue();
  if (!pq) return;
  const auto capturedAt = takeArrival(videoOrientation);
  // An access unit that opens with SEI is not sent, and not counted.
  if (size > 4 && (data[4] & 0x1F) == 6) return;
  std::vector<std::uint8_t> unit(data, data + size);
  {
    std::lock_guard lock(videoMutex_);
    ++numberOfVideoPackets_;
  }
  auto self = shared_from_this();
  pq->async([self, unit = std::move(unit), isKeyFrame, pts, videoOrientation, capturedAt] {
    if (self->state_.load() != Streaming) return;
    auto stats = self->statistics();
    if (stats) stats->increaseVideoPacket();
    {
      std::lock_guard lock(self->videoMutex_);
      if (self->numberOfVideoPackets_ > kMaxWaitingUnits) self->dropFrame_.store(true);
      --self->numberOfVideoPackets_;
    }
    if (isKeyFrame) self->dropFrame_.store(false);
    auto& awaitingKey = self->turnAwaitingKey_[videoOrientation == 1 ? 1 : 0];
    if (isKeyFrame) awaitingKey.store(false);
    if (self->dropFrame_.load() || awaitingKey.load()) {
      if (stats) stats->increaseDropFrame();
      if (self->videoWriteObserver_) self->videoWriteObserver_({pts, false, false, capturedAt, unit.size(), isKeyFrame});
      return;
    }
    const bool landscape = videoOrientation == 1;
    const int width = landscape ? self->encodedHeight_ : self->encodedWidth_;
    const int height = landscape ? self->encodedWidth_ : self->encodedHeight_;
    const bool sent = self->streamer_ && self->streamer_->writeVideoData(unit.data(), static_cast<std::int32_t>(unit.size()),
                                                                         width, height, isKeyFrame, pts);
    self->afterWrite(sent, static_cast<std::int64_t>(unit.size()), 1);
    if (self->videoWriteObserver_) self->videoWriteObserver_({pts, sent, false, capturedAt, unit.size(), isKeyFrame});
  });
}

void Recorder::encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t timestamp) {
  if (!packet) return;
  auto pq = processingQueue();
  if (!pq) {
    packet->releasePayload();
    return;
  }
  auto self = shared_from_this();
  pq->async([self, packet = std::move(packet), timestamp] {
    if (self->state_.load() != Streaming || !self->streamer_) {
      packet->releasePayload();
      return;
    }
    const std::int64_t size = packet->size();
    const bool sent = self->streamer_->writeAudioPacket(packet.get(), nullptr, nullptr, timestamp);
    packet->releasePayload();
    self->afterWrite(sent, size, 0);
  });
}

void Recorder::afterWrite(bool sent, std::int64_t size, std::uint64_t dataType) {
  if (sent) {
    lostPackets_.store(0);
    connectionSeen_.store(true);
  } else {
    lostPackets_.fetch_add(1);
    totalLostPackets_.fetch_add(1);
  }
  if (auto stats = statistics()) {
    stats->updateLostPacket(totalLostPackets_.load(), lostPackets_.load());
    if (sent) stats->updateSendPacket(size, dataType);
  }
  if (sent) return;
  // A connection that carried this start's media and is now closed: the server went away.
  if (connectionSeen_.load() && !publisherConnected()) {
    connectionBroken();
  } else if (lostPackets_.load() > kMaxLostInARow && state_.load() == Streaming) {
    stop();
  }
}

void Recorder::connectionBroken() {
  if (brokenReported_.exchange(true) || noInternet_.load()) return;
  foundation::logWarning(kLog, "the server closed the connection");
  report(8, "No server connection.");
  stop();
}

void Recorder::reachabilityChanged(int status) {
  reachabilityStatus_.store(status);
  if (status == 0) {
    report(7, "No internet connection.");
    noInternet_.store(true);
    stop();
  } else {
    noInternet_.store(false);
  }
}

// ---- camera, torch, frame rate, wiring ----

bool Recorder::hasMultipleCameras() const {
  return media::CaptureDevice::devicesWithMediaType(media::CaptureMediaType::Video).size() > 1;
}

std::shared_ptr<media::CaptureDevice> Recorder::currentCamera() const {
  std::lock_guard lock(cameraMutex_);
  return currentCamera_;
}

bool Recorder::needMirror() const {
  auto camera = currentCamera();
  return camera && camera->position() == media::CaptureDevicePosition::Front;
}

void Recorder::useFrontCamera(bool front, std::function<void(bool)> completion) {
  if (goProIsALive_.load()) {
    auto gopro = goProController_;
    if (goProIsLiving_.load()) {
      // The phone encoder's pictures until its next key frame refer to pictures the
      // stream never carried: they wait for it, and the encoder is asked for one at once.
      forceKeyFrame_.store(true);
      dropFrame_.store(true);
      goProIsLiving_.store(false);
      if (gopro) gopro->setStreamStatus(false);
      removeGPUImageTargets();
      addGPUImageTargetsWithFilter();
      reportGoPro(2);
    } else {
      // Likewise the camera's stream is taken up at its next key frame, so that the first
      // picture published at the camera's size is one that carries its parameter sets.
      goProAwaitingKeyUnit_.store(true);
      goProIsLiving_.store(true);
      if (gopro) gopro->setStreamStatus(true);
      std::lock_guard lock(chainMutex_);
      chain_->removeGPUImageTargets();
      chain_->addGPUImageTargetsForGoPro();
    }
    if (goProIsLiving_.load()) reportGoPro(1);
    return;
  }
  {
    std::lock_guard lock(listenerMutex_);
    changeCameraCompletionBlock_ = std::move(completion);
  }
  std::thread([self = shared_from_this(), front] { self->changeCameraToFront(front); }).detach();
}

void Recorder::changeCameraToFront(bool front) {
  std::function<void(bool)> completion;
  {
    std::lock_guard lock(listenerMutex_);
    completion = changeCameraCompletionBlock_;
  }
  auto finish = [&](bool ok) {
    if (completion) completion(ok);
  };
  if (!hasMultipleCameras()) {
    finish(false);
    report(1, "The device doesn't have multiple cameras.");
    return;
  }
  auto requested = front ? frontCamera_ : backCamera_;
  const auto preset = session_ ? session_->sessionPreset() : media::CaptureSessionPreset::Unknown;
  if (!requested || !requested->supportsAVCaptureSessionPreset(preset)) {
    finish(false);
    report(1, std::string("The camera doesn't support this session preset: ") + media::captureSessionPresetName(preset));
    return;
  }
  std::shared_ptr<media::CaptureDeviceInput> input;
  {
    std::lock_guard lock(cameraMutex_);
    currentCamera_ = requested;
    const int orientation = videoOutput_->videoOrientation();
    session_->beginConfiguration();
    session_->removeInput(videoInput_);
    videoInput_ = media::CaptureDeviceInput::deviceInputWithDevice(requested);
    if (session_->canAddInput(videoInput_)) session_->addInput(videoInput_);
    videoOutput_->setVideoOrientation(orientation);
    input = videoInput_;
  }
  setFrameRate(static_cast<std::int32_t>(framesPerSecond_.load()));
  session_->commitConfiguration();
  if (auto focus = std::dynamic_pointer_cast<CameraFocusManager>(tapToFocusManager_)) focus->changeVideoInput(input);
  foundation::NotificationCenter::defaultCenter().post(KWLVideoCaptureDidSwitchCamera, this);
  finish(true);
}

void Recorder::rewireAfterCameraSwitch() {
  if (goProIsLiving_.load()) return;
  removeGPUImageTargets();
  if (needMirror()) {
    addGPUImageTargetsWithFilter();
  } else {
    addGPUImageTargets();
  }
}

void Recorder::setFrameRate(std::int32_t rate) {
  auto camera = currentCamera();
  if (!camera) return;
  const auto ranges = camera->activeFormat().videoSupportedFrameRateRanges;
  const media::CaptureFrameRateRange range = ranges.empty() ? media::CaptureFrameRateRange{} : ranges.front();
  if (rate >= range.minFrameRate && rate <= range.maxFrameRate) {
    if (camera->lockForConfiguration()) {
      camera->setActiveFrameRate(rate);
      camera->unlockForConfiguration();
    }
    framesPerSecond_.store(rate);
    return;
  }
  char text[160];
  std::snprintf(text, sizeof text, "The frame rate (%ld) is out of the supported frame rate range for this device [%d..%d]",
                static_cast<long>(rate), static_cast<int>(range.minFrameRate), static_cast<int>(range.maxFrameRate));
  report(1, text);
}

void Recorder::setFPS(std::int64_t rate) {
  if (!session_) return;
  session_->beginConfiguration();
  setFrameRate(static_cast<std::int32_t>(rate));
  session_->commitConfiguration();
}

void Recorder::setVideoBitrate(std::int64_t bitsPerSecond) {
  if (state_.load() == Streaming) {
    report(1, "Cannot change the video bit rate while streaming");
    return;
  }
  theVideoRate_.store(bitsPerSecond);
}

void Recorder::useTorch(bool on) {
  auto camera = backCamera_;
  const auto mode = on ? media::CaptureTorchMode::On : media::CaptureTorchMode::Off;
  if (!camera || !camera->hasTorch() || !camera->isTorchModeSupported(mode)) return;
  if (camera->lockForConfiguration()) {
    camera->setTorchMode(mode);
    camera->unlockForConfiguration();
  }
}

void Recorder::mute(bool muted) {
  muteSound_.store(muted);
  std::lock_guard lock(aacMutex_);
  if (aacEncoder_) aacEncoder_->mute(muted);
}

void Recorder::addTapToFocusFeatureWithManager(std::shared_ptr<RecorderDelegate> manager) {
  if (auto old = std::dynamic_pointer_cast<CameraFocusManager>(tapToFocusManager_)) old->removeTapToFocus();
  tapToFocusManager_ = std::move(manager);
  if (auto focus = std::dynamic_pointer_cast<CameraFocusManager>(tapToFocusManager_)) {
    std::shared_ptr<media::CaptureDeviceInput> input;
    {
      std::lock_guard lock(cameraMutex_);
      input = videoInput_;
    }
    focus->addTapToFocusFeatureForPreview(playerCarrier_, playerCarrier_, input);
  }
}

void Recorder::addGPUImageTargets() {
  std::lock_guard lock(chainMutex_);
  if (chain_) chain_->addGPUImageTargets();
}

void Recorder::addGPUImageTargetsWithFilter() {
  std::lock_guard lock(chainMutex_);
  if (chain_) chain_->addGPUImageTargetsWithFilter();
}

void Recorder::removeGPUImageTargets() {
  std::lock_guard lock(chainMutex_);
  if (chain_) chain_->removeGPUImageTargets();
}

int Recorder::gpuChainShape() const {
  std::lock_guard lock(chainMutex_);
  return chain_ ? static_cast<int>(chain_->shape()) : 0;
}

// ---- GoPro ----

void Recorder::setUpGoPro(const KWLGoProCameraAddress& address) {
  goProController_ = KWLGoProController::initGoProController(address);
  goProController_->setDelegate(std::static_pointer_cast<KWLGoProControllerDelegate>(shared_from_this()));
  std::weak_ptr<Recorder> weak = weak_from_this();
  goProController_->isGoProLive(
      [weak] {
        auto self = weak.lock();
        if (!self || !self->goProController_) return;
        self->goProIsALive_.store(true);
        self->reportGoPro(0);
        self->goProController_->startLive();
      },
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->goProIsALive_.store(false);
        self->reportGoPro(-1);
      });
}

void Recorder::gotGoProSpsPps(const std::vector<std::uint8_t>& sps, const std::vector<std::uint8_t>& pps,
                              std::int32_t videoOrientation) {
  if (!goProIsLiving_.load()) return;
  auto pq = processingQueue();
  if (!pq) return;
  auto self = shared_from_this();
  pq->async([self, sps = std::vector<std::uint8_t>(sps), pps = std::vector<std::uint8_t>(pps), videoOrientation]() mutable {
    if (self->state_.load() != Streaming || !self->streamer_) return;
    self->streamer_->updateSPSAndPPS(sps.data(), static_cast<std::int32_t>(sps.size()), pps.data(),
                                     static_cast<std::int32_t>(pps.size()), videoOrientation);
  });
}

void Recorder::gotGoProEncodedData(const std::vector<std::uint8_t>& data, bool isKeyFrame, std::uint32_t pts,
                                   std::int32_t width, std::int32_t height) {
  if (!goProIsLiving_.load() || data.empty()) return;
  auto pq = processingQueue();
  if (!pq) return;
  {
    std::lock_guard lock(goProMutex_);
    ++numberOfGoProPackets_;
  }
  auto self = shared_from_this();
  const auto arrivedAt = std::chrono::steady_clock::now();
  pq->async([self, data, isKeyFrame, pts, width, height, arrivedAt] {
    if (self->state_.load() != Streaming) return;
    std::int32_t waiting = 0;
    {
      std::lock_guard lock(self->goProMutex_);
      waiting = self->numberOfGoProPackets_--;
    }
    if (waiting > kMaxWaitingUnits && !isKeyFrame) return;
    if (isKeyFrame) {
      self->goProAwaitingKeyUnit_.store(false);
    } else if (self->goProAwaitingKeyUnit_.load()) {
      if (self->videoWriteObserver_) self->videoWriteObserver_({pts, false, true, arrivedAt, data.size(), isKeyFrame});
      return;
    }
    const bool sent = self->streamer_ && self->streamer_->writeVideoData(data.data(), static_cast<std::int32_t>(data.size()),
                                                                         width, height, isKeyFrame, pts);
    if (self->videoWriteObserver_) self->videoWriteObserver_({pts, sent, true, arrivedAt, data.size(), isKeyFrame});
  });
}

void Recorder::gotGoProDecodedData(std::vector<std::uint8_t> bgra, std::int32_t size, std::int32_t width,
                                   std::int32_t height) {
  auto wq = writingQueue();
  if (!wq) return;
  auto self = shared_from_this();
  wq->async([self, bgra = std::move(bgra), size, width, height] {
    if (!self->goProIsLiving_.load() || self->state_.load() != Streaming) return;
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height * 4 > size ||
        static_cast<std::size_t>(size) > bgra.size()) {
      return;
    }
    self->rawDataInput_->updateDataFromBytes(bgra.data(), {static_cast<double>(width), static_cast<double>(height)});
    self->rawDataInput_->processDataForTimestamp(media::kGPUInvalidTimeUs);
  });
}

void Recorder::gotGoProState(std::int32_t state) {
  if (state != -1) return;
  goProIsALive_.store(false);
  if (goProIsLiving_.load()) {  // as when switching back
    forceKeyFrame_.store(true);
    dropFrame_.store(true);
  }
  goProIsLiving_.store(false);
  if (goProController_) goProController_->setStreamStatus(false);
  removeGPUImageTargets();
  addGPUImageTargetsWithFilter();
  reportGoPro(-1);
}

// ---- settings ----

std::string Recorder::destination() const {
  std::lock_guard lock(configMutex_);
  return destination_;
}

std::string Recorder::videoProfile() const {
  std::lock_guard lock(configMutex_);
  return videoProfile_;
}

std::optional<Recorder::RtmpDestination> Recorder::rtmpPathFromServer(const std::string& server,
                                                                     const std::string& user,
                                                                     const std::string& password) {
  auto split = [](const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (true) {
      const auto found = text.find(separator, at);
      pieces.push_back(text.substr(at, found == std::string::npos ? std::string::npos : found - at));
      if (found == std::string::npos) return pieces;
      at = found + separator.size();
    }
  };
  auto join = [](const std::vector<std::string>& pieces, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < pieces.size(); ++i) out += (i > from ? "/" : "") + pieces[i];
    return out;
  };
  const auto halves = split(server, "://");
  if (halves.size() != 2) return std::nullopt;
  RtmpDestination d;
  std::string scheme = halves[0];
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::string& rest = halves[1];
  const auto colon = split(rest, ":");
  if (colon.size() < 2) {
    const auto slash = split(rest, "/");
    if (slash.size() > 1) {
      d.host = slash[0];
      d.path = join(slash, 1);
    }
  } else {
    d.host = colon[0];
    const auto slash = split(colon[1], "/");
    if (slash.size() > 1) {
      d.port = std::atoi(slash[0].c_str());
      d.path = join(slash, 1);
    }
  }
  if (scheme != "rtmp" && scheme != "rtmps" && scheme != "rtmpt") return std::nullopt;
  d.url = !user.empty() && !password.empty() ? scheme + "://" + user + ":" + password + "@" + rest : server;
  return d;
}

void Recorder::setPathWithServer(const std::string& server, const std::string& username, const std::string& password) {
  if (state_.load() != Stopped) {
    report(1, "Cannot modify destination path while streaming.");
    return;
  }
  const auto built = rtmpPathFromServer(server, username, password);
  if (!built) {
    report(1, "Invalid rtmp configuration. The destination Path was not modified.");
    return;
  }
  std::lock_guard lock(configMutex_);
  destination_ = built->url;
  host_ = built->host;
  port_ = built->port;
  path_ = built->path;
}

void Recorder::setKeyFrameInterval(std::int64_t interval) {
  if (state_.load() != Stopped) {
    report(1, "Cannot change the key frame interval while streaming");
    return;
  }
  kFrameInterval_.store(interval);
}

void Recorder::setVideoProfileLevel(const std::string& profile) {
  if (state_.load() != Stopped) {
    report(1, "Cannot change the video profile level while streaming");
    return;
  }
  std::lock_guard lock(configMutex_);
  videoProfile_ = profile;
}

void Recorder::setAudioSampleRate(double rate) {
  if (state_.load() != Stopped) {
    report(1, "Cannot change the audio rate while streaming");
    return;
  }
  theAudioRate_.store(static_cast<float>(rate));
  std::lock_guard lock(aacMutex_);
  if (aacEncoder_) AACEncoder::setAudioRate(static_cast<float>(rate));
}

bool Recorder::setVideoFrameSize(std::int32_t code) {
  if (state_.load() != Stopped) {
    report(1, "Cannot change video frame size while streaming.");
    return false;
  }
  // This operation's own choice of preset: the platform's medium preset for 2 is the
  // 640x480 one here (the capture stand-in has no other).
  using media::CaptureSessionPreset;
  CaptureSessionPreset preset = CaptureSessionPreset::Low;
  switch (code) {
    case 1: preset = CaptureSessionPreset::Preset352x288; break;
    case 2:
    case 3: preset = CaptureSessionPreset::Preset640x480; break;
    case 4: preset = CaptureSessionPreset::Preset1280x720; break;
    case 5: preset = CaptureSessionPreset::Preset1920x1080; break;
    default: break;
  }
  auto camera = currentCamera();
  if (!camera || !camera->supportsAVCaptureSessionPreset(preset) || !session_) return false;
  theVideoSize_.store(code);
  std::int64_t width = videoWidth_.load(), height = 0;
  const auto profile = VideoSessionManager::videoProfileForWidth(width, height, code);
  videoWidth_.store(width);
  videoHeight_.store(height);
  {
    std::lock_guard lock(configMutex_);
    videoProfile_ = profile.value_or("");
  }
  session_->beginConfiguration();
  VideoSessionManager::setPreset(code, *session_);
  session_->commitConfiguration();
  return true;
}

void Recorder::startBitrateManager(std::int64_t maximumBitrate) {
  std::shared_ptr<RTAdaptiveBitrateManager> manager;
  {
    std::lock_guard lock(bitrateMutex_);
    manager = bitrateManager_;
  }
  if (!manager) return;
  std::string host, path;
  int port = 1935;
  {
    std::lock_guard lock(configMutex_);
    host = host_;
    path = path_;
    port = port_;
  }
  const auto bitRate = static_cast<std::uint32_t>(theVideoRate_.load());
  foundation::globalQueue().async([manager, bitRate, host, port, path, maximumBitrate] {
    manager->startWithAverageBPS(bitRate, host, port, path, static_cast<std::uint32_t>(maximumBitrate));
  });
}

void Recorder::adaptVideoBitrateToNetworkWithManager(std::shared_ptr<RTAdaptiveBitrateManager> manager,
                                                     std::int64_t maximumBitrate) {
  {
    std::lock_guard lock(bitrateMutex_);
    if (bitrateManager_) bitrateManager_->stop();
    bitrateObserver_.reset();
    bitrateManager_ = manager;
    if (!manager) return;
    // A new target rate reaches the encoders on the writing queue, where they are made and
    // let go, so a rate change never races a start or a stop.
    std::weak_ptr<Recorder> weak = weak_from_this();
    bitrateObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        RT_New_Bitrate_Notification, [weak](const foundation::Notification& notification) {
          auto self = weak.lock();
          if (!self) return;
          auto queue = self->writingQueue();
          if (!queue) return;
          queue->async([self, notification] {
            for (auto* encoder : {&self->h264HwEncoderPortrait_, &self->h264HwEncoderLandscape_}) {
              if (*encoder) (*encoder)->bitrateChangedNotification(notification);
            }
          });
        });
  }
  if (state_.load() == Streaming) startBitrateManager(maximumBitrate);
  manager->setMaximumBitrate(maximumBitrate);
}

// ---- the recorder without the GPU chain, and its preview layer ----

std::shared_ptr<Recorder> Recorder::initWithServer(
    const std::string& server, const std::string& username, const std::string& password, std::shared_ptr<ui::View> preview,
    bool mute, std::weak_ptr<StreamingCallbackListener> callbackListener, bool usingFrontCamera, bool usingTorch,
    std::int32_t videoWithFrameSize, float audioRate, std::int64_t andVideoBitRate, std::int64_t keyFrameInterval,
    std::int64_t framesPerSecond, bool andShowVideo, Environment environment) {
  std::shared_ptr<Recorder> recorder(new Recorder());
  recorder->setDelegate(std::move(callbackListener));
  if (!recorder->constructWithoutChain(server, username, password, std::move(preview), mute, usingFrontCamera,
                                       usingTorch, videoWithFrameSize, audioRate, andVideoBitRate, keyFrameInterval,
                                       framesPerSecond, andShowVideo, std::move(environment))) {
    recorder->observers_.clear();
    if (recorder->reachability_) recorder->reachability_->stop();
    return nullptr;
  }
  return recorder;
}

bool Recorder::constructWithoutChain(const std::string& server, const std::string& username,
                                     const std::string& password, std::shared_ptr<ui::View> preview, bool mute,
                                     bool usingFrontCamera, bool usingTorch, std::int32_t frameSize, float audioRate,
                                     std::int64_t bitRate, std::int64_t keyFrameInterval, std::int64_t framesPerSecond,
                                     bool showVideo, Environment environment) {
  std::weak_ptr<Recorder> weak = weak_from_this();
  startReachability(environment);
  encodedWidth_ = frameSize == 4 ? 1280 : 640;
  encodedHeight_ = frameSize == 4 ? 720 : 368;
  if (!buildCaptureSession(frameSize, usingFrontCamera)) return false;
  const auto statusBarOrientation = media::DeviceOrientation::shared().interfaceOrientation();
  videoOutput_->setVideoOrientation(static_cast<int>(statusBarOrientation));

  const auto built = rtmpPathFromServer(server, username, password);
  if (!built) {
    reportError(1, "推流地址有误");
    return false;
  }
  {
    std::lock_guard lock(configMutex_);
    destination_ = built->url;
    host_ = built->host;
    port_ = built->port;
    path_ = built->path;
  }
  takeStreamSettings(showVideo, keyFrameInterval, frameSize, bitRate, audioRate, mute);

  if (preview) {
    setVideoPreview(std::move(preview));
    previewLayer_->setVideoOrientation(statusBarOrientation);
  }
  configureSessionAndQueues(usingTorch, framesPerSecond);
  writingQueue()->async([weak] {
    auto self = weak.lock();
    if (!self || !self->session_) return;
    self->session_->startRunning();
    self->beginReadiness();
  });
  return true;
}

void Recorder::setVideoPreview(std::shared_ptr<ui::View> view) {
  if (!previewLayer_) previewLayer_ = std::make_shared<RecorderPreviewLayer>();
  if (view) {
    previewLayer_->setFrame(view->bounds());
    view->insertSubview(previewLayer_, 0);
  }
  preview_ = std::move(view);
  framePreview_.store(previewLayer_);
}

void Recorder::changePreviewFrame(const ui::Rect& frame) {
  if (previewLayer_) previewLayer_->setFrame(frame);
}

void Recorder::rotateToInterfaceOrientation(std::int64_t orientation, const ui::Size& newPreviewSize) {
  if (previewLayer_) previewLayer_->setFrame({previewLayer_->frame().origin, newPreviewSize});
  if (state_.load() != Stopped) {
    report(1, "Video Orientation cannot be changed while streaming");
    return;
  }
  if (previewLayer_ && previewLayer_->isVideoOrientationSupported()) previewLayer_->setVideoOrientation(orientation);
  if (videoOutput_) videoOutput_->setVideoOrientation(static_cast<int>(orientation));
}

std::shared_ptr<RecorderPreviewLayer> Recorder::previewLayer() const { return previewLayer_; }
std::shared_ptr<ui::View> Recorder::preview() const { return preview_; }

int Recorder::videoConnectionOrientation() const { return videoOutput_ ? videoOutput_->videoOrientation() : 0; }

void Recorder::enableVideoStabilizationWhenAvailable(bool /*on*/) { configureVideoConnection(); }

void Recorder::setPreferredVideoStabilizationMode(std::int64_t /*mode*/) { configureVideoConnection(); }

void Recorder::configureVideoConnection() {
  auto wq = writingQueue();
  if (!wq) return;
  wq->async([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->session_) return;
    // The video data connection of the capture stand-in takes no stabilisation setting.
    self->session_->beginConfiguration();
    self->session_->commitConfiguration();
  });
}

// ---- the portrait cut ----

std::shared_ptr<media::PixelBuffer> Recorder::pixelBufferFromCGImage(const media::PixelBuffer& picture, int x, int y,
                                                                     int width, int height) {
  const int x0 = std::clamp(x, 0, picture.width()), y0 = std::clamp(y, 0, picture.height());
  const int x1 = std::clamp(x + width, 0, picture.width()), y1 = std::clamp(y + height, 0, picture.height());
  if (x1 <= x0 || y1 <= y0 || !picture.baseAddress()) return nullptr;
  if (!portraitCut_ || portraitCut_->width() != x1 - x0 || portraitCut_->height() != y1 - y0) {
    portraitCut_ = std::make_shared<media::PixelBuffer>(x1 - x0, y1 - y0);
  }
  for (int row = y0; row < y1; ++row) {
    std::memcpy(portraitCut_->baseAddress() + static_cast<std::size_t>(row - y0) * portraitCut_->bytesPerRow(),
                picture.baseAddress() + static_cast<std::size_t>(row) * picture.bytesPerRow() + static_cast<std::size_t>(x0) * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
  }
  return portraitCut_;
}

std::shared_ptr<media::SampleBuffer> Recorder::cropSampleBufferWithCGImage(const media::SampleBuffer& sample) {
  if (sample.kind != media::SampleBuffer::Kind::Video || !sample.pixelBuffer) return nullptr;
  auto picture = pixelBufferFromCGImage(*sample.pixelBuffer, 56, 0, 368, 640);
  if (!picture) return nullptr;
  auto out = media::SampleBuffer::video(std::move(picture), sample.presentationTimeUs);
  out->durationUs = sample.durationUs;
  out->decodeTimeUs = sample.decodeTimeUs;
  return out;
}

// ---- the file-based encoder's sink ----

void Recorder::encoder(RTH264Encoder& /*encoder*/, const RTVideoFrame& frame) {
  if (frame.data.empty() || frame.pts.value == -1) return;
  auto pq = processingQueue();
  if (!pq) return;
  {
    std::lock_guard lock(videoMutex_);
    ++numberOfVideoPackets_;
  }
  pq->async([self = shared_from_this(), frame] {
    if (self->state_.load() != Streaming) return;
    // The statistics and drop rule of the access units.
    auto stats = self->statistics();
    if (stats) stats->increaseVideoPacket();
    {
      std::lock_guard lock(self->videoMutex_);
      if (self->numberOfVideoPackets_ > kMaxWaitingUnits) self->dropFrame_.store(true);
      --self->numberOfVideoPackets_;
    }
    if (frame.isKeyFrame) self->dropFrame_.store(false);
    if (self->dropFrame_.load()) {
      if (stats) stats->increaseDropFrame();
      return;
    }
    // The packet record points at the frame's bytes; the interface only reads it.
    AVPacket* packet = av_packet_alloc();
    if (!packet) return;
    const std::int64_t ms = frame.pts.timescale > 0 ? av_rescale(frame.pts.value, 1000, frame.pts.timescale) : 0;
    const std::int64_t fps = self->framesPerSecond_.load();
    packet->data = const_cast<std::uint8_t*>(frame.data.data());
    packet->size = self->sendVideo_.load() ? static_cast<int>(frame.data.size()) : 0;
    if (frame.isKeyFrame) packet->flags |= AV_PKT_FLAG_KEY;
    packet->pts = packet->dts = ms;
    packet->duration = fps > 0 ? 1000 / fps : 0;
    const bool sent = self->streamer_ && self->streamer_->writeVideoPacket(packet, nullptr, nullptr);
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    self->afterWrite(sent, static_cast<std::int64_t>(frame.data.size()), 1);
  });
}

void Recorder::getExtradata(const std::vector<std::uint8_t>& avcC) {
  bool first = false;
  {
    std::lock_guard lock(codecMutex_);
    first = videoCodecExtradata_.empty();
    videoCodecExtradata_ = avcC;
  }
  if (first) std::thread([self = shared_from_this()] { self->startTheAudioEncoder(); }).detach();
}

std::vector<std::uint8_t> Recorder::videoCodecExtradata() const {
  std::lock_guard lock(codecMutex_);
  return videoCodecExtradata_;
}
