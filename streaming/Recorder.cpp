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
#include "platform/media/CPUBeautyFilter.h"
#include "platform/media/CaptureAudioDataOutput.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/media/gl/GPURawDataOutput.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "streaming/KWLRecorderStatisticsCallback.h"
#include "streaming/KWLRecorderStatisticsServices.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/RecorderInternals.h"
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
#include "streaming/publisher/Publisher.h"
#include "streaming/publisher/RTAdaptiveBitrateManager.h"

using namespace recorder_internals;

Recorder::Recorder() = default;

Recorder::~Recorder() {
  observers_.clear();
  if (reachability_) reachability_->stop();
  if (session_) session_->stopRunning();
  // A recorder let go without endSession still ends the GoPro's reader (its stop
  // interrupts the read that waits for the camera).
  if (goProController_) goProController_->stopLive();
  {
    std::lock_guard lock(bitrateMutex_);
    ++bitrateEpoch_;
    if (bitrateManager_) bitrateManager_->stop();
  }
  // Let go while streaming: its connection is closed here (the interface closes its own
  // publisher only), and the encoders are shut down from a thread of their own, since the
  // last owner may be an encoder's output thread, which cannot wait for itself.
  streamer_.reset();
  if (h264HwEncoderPortrait_ || h264HwEncoderLandscape_) {
    std::thread([portrait = std::move(h264HwEncoderPortrait_), landscape = std::move(h264HwEncoderLandscape_)] {}).detach();
  }
  // The audio is stopped from a thread of its own: the last owner may be the audio queue's
  // own thread (inside a delivery), which cannot wait for itself. Only this recorder's
  // encoder stops: a newer recorder's sound goes on.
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
  setPreviewFillMode(2);  // the aspect ratio kept, the view filled
  beautyFilterPath_ = chooseBeautyFilterPath(environment.beautyFilterPath);
  if (beautyFilterPath_ == KWLBeautyFilterPath::CPU) {
    cpuFilter_ = std::make_unique<media::CPUBeautyFilter>(filter_->params(), filter_->singleStepOffset());
  }
  chain_ = std::make_unique<KWLGPUImageChain>(rawDataInput_, filter_, gpuVideoOutput_, glkView_,
                                              environment.filterAllowed, beautyFilterPath_);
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

  writingQueue()->async([weak, timeout = environment.readinessTimeout] {
    if (auto self = weak.lock()) self->startCaptureAndReadiness(timeout);
  });
  return true;
}

void Recorder::setPreviewFillMode(int mode) {
  if (auto view = std::dynamic_pointer_cast<media::GPURawDataOutput>(glkView_)) {
    view->setFillMode(static_cast<media::GPUFillMode>(mode));
  }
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

void Recorder::startCaptureAndReadiness(std::chrono::milliseconds timeout) {
  std::lock_guard lock(sessionEndMutex_);
  if (sessionEnded_ || !session_) return;
  session_->startRunning();
  beginReadiness(timeout);
}

void Recorder::beginReadiness(std::chrono::milliseconds timeout) {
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
  // A microphone that never delivers (or a readiness file that never finishes) would keep
  // the broadcaster waiting for "Streamer is ready." with no word: past the time-out the
  // listener hears that the microphone failed.
  if (auto wq = writingQueue()) {
    wq->after(timeout, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return;
      const auto state = self->state_.load();
      if (state != AwaitingMicrophone && state != FinishingReadiness) return;
      foundation::logWarning(kLog, "no microphone sample within the readiness time-out");
      self->reportError(2, "访问麦克风失败");
    });
  }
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
  std::uint64_t epoch = 0;
  {
    std::lock_guard lock(bitrateMutex_);
    epoch = bitrateEpoch_;
  }
  auto self = shared_from_this();
  const std::uint64_t generation = startGeneration_.fetch_add(1) + 1;
  pq->async([self, wq, epoch, generation] {
    if (self->state_.load() != Preparing) return;  // stopped while starting
    self->sentExtradataGeneration_ = 0;
    self->startBitrateManager(0, epoch);
    self->streamer_ = std::make_unique<KWLRTMPStreamerInterface>(
        self->destination(), static_cast<std::int32_t>(self->theAudioRate_.load()),
        static_cast<std::int32_t>(self->videoWidth_.load()), static_cast<std::int32_t>(self->videoHeight_.load()), static_cast<std::int32_t>(self->theVideoRate_.load()),
        self->framesPerSecond_.load(), self->rtmpTimeout_.load(),
        std::static_pointer_cast<StreamingCallbackListener>(self));
    if (self->streamer_->connected()) {
      self->makeEncoders(wq);
      return;
    }
    // Nothing is streamed before the server takes the stream: the start says so and keeps
    // trying here, off the frame path, until it connects or is stopped.
    foundation::logWarning(kLog, "the push server did not take the stream; trying again");
    self->report(8, "No server connection.");
    self->retryConnection(wq, generation, 0);
  });
}

void Recorder::retryConnection(std::shared_ptr<foundation::SerialQueue> wq, std::uint64_t generation, int attempt) {
  auto pq = processingQueue();
  if (!pq) return;
  const auto delay = std::min(kReconnectPauseMax, kReconnectPauseFirst * (1 << std::min(attempt, 8)));
  auto self = shared_from_this();
  pq->after(delay, [self, wq = std::move(wq), generation, attempt] {
    // A stop, or a stop and a new start, since: this start's tries are over.
    if (self->state_.load() != Preparing || self->startGeneration_.load() != generation || !self->streamer_) return;
    if (self->streamer_->reconnect()) {
      foundation::logInfo(kLog, "the push server took the stream");
      self->makeEncoders(wq);
    } else {
      self->retryConnection(wq, generation, attempt + 1);
    }
  });
}

void Recorder::makeEncoders(const std::shared_ptr<foundation::SerialQueue>& wq) {
  auto self = shared_from_this();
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
    // A 4:2:0 encoder codes whole 2 x 2 blocks: an odd side of the frame-size table
    // (853 for code 3) is taken one smaller.
    const std::int64_t width = self->videoWidth_.load() & ~std::int64_t{1};
    const std::int64_t height = self->videoHeight_.load() & ~std::int64_t{1};
    self->h264HwEncoderPortrait_ = make(0, width, height);
    if (self->supportLanscape_) self->h264HwEncoderLandscape_ = make(1, height, width);
    for (const auto* encoder : {&self->h264HwEncoderPortrait_, &self->h264HwEncoderLandscape_}) {
      if (!*encoder || (*encoder)->hasSession()) continue;
      // An encoder that refuses its configuration would leave a broadcast without video
      // (and, with no parameter sets to start it, without sound) that calls itself started.
      const bool landscape = encoder == &self->h264HwEncoderLandscape_;
      const std::string size = std::to_string(landscape ? height : width) + "x" + std::to_string(landscape ? width : height);
      foundation::logError(kLog, "the H.264 encoder refused " + size + "; the start is undone");
      self->reportError(4, "分辨率" + size + "不支持");
      self->stop();
      return;
    }
    std::int32_t preparing = Preparing;
    if (!self->state_.compare_exchange_strong(preparing, Streaming)) return;  // the stop shuts them down
    self->report(4, "Streaming started.");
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
      // After the server closed the connection the frames still inside the encoders reach
      // no one: they are dropped rather than encoded, unless the encoded stream is saved.
      const bool dropPending = self->brokenReported_.load() && !self->saveEncodedStream_.load();
      for (auto* encoder : {&self->h264HwEncoderPortrait_, &self->h264HwEncoderLandscape_}) {
        if (!*encoder) continue;
        if (dropPending) {
          (*encoder)->discard();
        } else {
          (*encoder)->shutdown();
        }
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
    ++bitrateEpoch_;  // a manager start still on its way finds this broadcast over
    if (bitrateManager_) bitrateManager_->stop();
  }
  setIdleTimerDisabled(false);
}

void Recorder::endSession() {
  // A broadcast still running ends with the session: encoders shut down, connection closed
  // (the queues released below first run what the stop put on them).
  if (const auto state = state_.load(); state == Streaming || state == Preparing) stop();
  observers_.clear();
  if (reachability_) reachability_->stop();
  {
    // The capture's start may still wait on the writing queue (a close while the recorder gets
    // ready): it finds the session ended and starts nothing. A readiness that waits for the
    // microphone's first sound would wait for ever once the capture has ended: the recorder is
    // stopped.
    std::lock_guard lock(sessionEndMutex_);
    sessionEnded_ = true;
    if (session_) session_->stopRunning();
    std::int32_t awaiting = AwaitingMicrophone;
    state_.compare_exchange_strong(awaiting, Stopped);
  }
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
      setPreviewFillMode(2);  // the phone's picture fills the view again
      reportGoPro(2);
    } else {
      // Likewise the camera's stream is taken up at its next key frame, so that the first
      // picture published at the camera's size is one that carries its parameter sets.
      goProAwaitingKeyUnit_.store(true);
      goProIsLiving_.store(true);
      if (gopro) gopro->setStreamStatus(true);
      setPreviewFillMode(1);  // the whole GoPro picture, with bars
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
