// The recorder's secondary operations: stream settings, the recorder without the GPU chain and its
// preview, the portrait cut and the file-based encoder's sink.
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
#include "platform/media/AnnexB.h"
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
#include "streaming/RecorderInternals.h"
#include "streaming/RecorderPreviewLayer.h"
#include "streaming/VideoSessionManager.h"
#include "streaming/encoders/AACEncoder.h"
#include "streaming/encoders/AVCConfigReader.h"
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

// ---- settings ----

std::string Recorder::destination() const {
  // The lock keeps the copy from being taken while setPathWithServer is replacing the text.
  std::lock_guard lock(configMutex_);
  return destination_;
}

std::string Recorder::videoProfile() const {
  std::lock_guard lock(configMutex_);
  return videoProfile_;
}

// Splits a server text into host, port and path, and gives nothing unless it has exactly one "://"
// and an RTMP scheme. If the rest is "host:1936/live/room", the host is "host", the port 1936 and
// the path "live/room". Without a colon the port keeps the default of RtmpDestination.
std::optional<Recorder::RtmpDestination> Recorder::rtmpPathFromServer(const std::string& server,
                                                                     const std::string& user,
                                                                     const std::string& password) {
  auto split = [](const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (true) {
      const auto found = text.find(separator, at);
      // Empty pieces are kept, and a text without the separator comes back as one piece. The size
      // checks below rely on this to tell whether a separator was there.
      pieces.push_back(text.substr(at, found == std::string::npos ? std::string::npos : found - at));
      if (found == std::string::npos) return pieces;
      at = found + separator.size();
    }
  };
  auto join = [](const std::vector<std::string>& pieces, std::size_t from) {
    std::string out;
    // Puts back the slashes that split removed: "1936", "live", "room" joined from 1 gives
    // "live/room".
    for (std::size_t i = from; i < pieces.size(); ++i) out += (i > from ? "/" : "") + pieces[i];
    return out;
  };
  const auto halves = split(server, "://");
  if (halves.size() != 2) return std::nullopt;
  RtmpDestination d;
  std::string scheme = halves[0];
  // The scheme is compared in lower case. The unsigned char matters because std::tolower is
  // undefined for negative values, which a plain char can hold.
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
  // The login is put in only when both user and password are given. Otherwise the server text is
  // kept exactly as it came, including the case of its scheme.
  d.url = !user.empty() && !password.empty() ? scheme + "://" + user + ":" + password + "@" + rest : server;
  return d;
}

// The new destination is worked out in full before anything is stored, so a bad server text leaves
// the old one whole.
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
  // All four parts change under one lock, so startBitrateManager cannot read a new host with an
  // old path.
  std::lock_guard lock(configMutex_);
  destination_ = built->url;
  host_ = built->host;
  port_ = built->port;
  path_ = built->path;
}

// As in the other settings here, any state but Stopped refuses the change, so the steps of the
// readiness check refuse it as well as a running stream.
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

// The stored rate serves an encoder that startTheAudioEncoder has yet to make. One that already
// exists is kept across starts, so it has to be told of the new rate separately.
void Recorder::setAudioSampleRate(double rate) {
  if (state_.load() != Stopped) {
    report(1, "Cannot change the audio rate while streaming");
    return;
  }
  theAudioRate_.store(static_cast<float>(rate));
  std::lock_guard lock(aacMutex_);
  if (aacEncoder_) AACEncoder::setAudioRate(static_cast<float>(rate));
}

// Returns false with the settings untouched when the stream is not stopped, the camera lacks the
// preset, or there is no camera or session. The checks come first so that the stored size and the
// session stay in agreement.
bool Recorder::setVideoFrameSize(std::int32_t code) {
  if (state_.load() != Stopped) {
    report(1, "Cannot change video frame size while streaming.");
    return false;
  }
  // This operation's own choice of preset: the platform's medium preset for 2 is the
  // 640x480 one here (the capture stand-in has no other).
  using media::CaptureSessionPreset;
  // A code outside 1 to 5 is not refused here: it is checked against the camera with the low
  // preset.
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
  // The width goes in with its present value and the height as 0. Both are stored after the call,
  // which can change them.
  std::int64_t width = videoWidth_.load(), height = 0;
  const auto profile = VideoSessionManager::videoProfileForWidth(width, height, code);
  videoWidth_.store(width);
  videoHeight_.store(height);
  {
    std::lock_guard lock(configMutex_);
    // A size without a profile of its own stores an empty text, so the profile of the previous
    // size does not linger.
    videoProfile_ = profile.value_or("");
  }
  session_->beginConfiguration();
  VideoSessionManager::setPreset(code, *session_);
  session_->commitConfiguration();
  return true;
}

// The epoch is the caller's number for one broadcast. It is compared before the manager is picked
// up, again just before it starts, and once more afterwards, since a stop can fall into any of
// these gaps.
void Recorder::startBitrateManager(std::int64_t maximumBitrate, std::uint64_t epoch) {
  std::shared_ptr<RTAdaptiveBitrateManager> manager;
  {
    std::lock_guard lock(bitrateMutex_);
    if (epoch != bitrateEpoch_) return;  // the broadcast is over already
    manager = bitrateManager_;
  }
  if (!manager) return;
  // The connection details are copied under their own lock, after bitrateMutex_ has been released,
  // so the two are not held together here.
  std::string host, path;
  int port = 1935;
  {
    std::lock_guard lock(configMutex_);
    host = host_;
    path = path_;
    port = port_;
  }
  const auto bitRate = static_cast<std::uint32_t>(theVideoRate_.load());
  // The start runs on the global queue, where a stop can overtake it: whichever comes
  // second sees the other (the stop moves the epoch on and stops the manager under the
  // same lock), so a manager never ticks on after its broadcast.
  std::weak_ptr<Recorder> weak = weak_from_this();
  foundation::globalQueue().async([weak, manager, bitRate, host, port, path, maximumBitrate, epoch] {
    {
      // This reference and the lock both end with the block. The start below then neither keeps
      // the recorder alive nor makes a stop wait for it.
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard lock(self->bitrateMutex_);
      if (self->bitrateEpoch_ != epoch) return;
    }
    manager->startWithAverageBPS(bitRate, host, port, path, static_cast<std::uint32_t>(maximumBitrate));
    auto self = weak.lock();
    // The recorder went away during the start, so its epoch can no longer be read and the manager
    // is stopped without asking.
    if (!self) {
      manager->stop();
      return;
    }
    std::lock_guard lock(self->bitrateMutex_);
    // A stop that came during the start has moved the epoch on. If the start began in epoch 3 and
    // the recorder is now at 4, the manager belongs to a finished broadcast.
    if (self->bitrateEpoch_ != epoch) manager->stop();
  });
}

// Replaces the bit rate manager, before or during a stream. A null manager simply ends the
// adapting: the old one is stopped, its observer goes, and nothing new is set up.
void Recorder::adaptVideoBitrateToNetworkWithManager(std::shared_ptr<RTAdaptiveBitrateManager> manager,
                                                     std::int64_t maximumBitrate) {
  {
    std::lock_guard lock(bitrateMutex_);
    // The old manager is stopped before its pointer is overwritten, as this is the last place here
    // that can reach it.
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
            // Both encoders get the new rate, so a later turn does not bring back one still at the
            // old rate. Either may be absent.
            for (auto* encoder : {&self->h264HwEncoderPortrait_, &self->h264HwEncoderLandscape_}) {
              if (*encoder) (*encoder)->bitrateChangedNotification(notification);
            }
          });
        });
  }
  // A stream already running will not come by its start again, so the manager is started here.
  // When stopped, it is only kept for later.
  if (state_.load() == Streaming) {
    std::uint64_t epoch = 0;
    {
      // The lock is let go before startBitrateManager is called, because that method takes the
      // same mutex itself.
      std::lock_guard lock(bitrateMutex_);
      epoch = bitrateEpoch_;
    }
    startBitrateManager(maximumBitrate, epoch);
  }
  // Set in either state, so a manager handed over before the stream begins has its limit too.
  manager->setMaximumBitrate(maximumBitrate);
}

// ---- the recorder without the GPU chain, and its preview layer ----

std::shared_ptr<Recorder> Recorder::initWithServer(
    const std::string& server, const std::string& username, const std::string& password, std::shared_ptr<ui::View> preview,
    bool mute, std::weak_ptr<StreamingCallbackListener> callbackListener, bool usingFrontCamera, bool usingTorch,
    std::int32_t videoWithFrameSize, float audioRate, std::int64_t andVideoBitRate, std::int64_t keyFrameInterval,
    std::int64_t framesPerSecond, bool andShowVideo, Environment environment) {
  // Building takes two steps because constructWithoutChain uses weak_from_this, which works only
  // once a shared pointer owns the recorder.
  std::shared_ptr<Recorder> recorder(new Recorder());
  // The listener is set before construction so that it can hear why one failed, such as a bad
  // server address.
  recorder->setDelegate(std::move(callbackListener));
  if (!recorder->constructWithoutChain(server, username, password, std::move(preview), mute, usingFrontCamera,
                                       usingTorch, videoWithFrameSize, audioRate, andVideoBitRate, keyFrameInterval,
                                       framesPerSecond, andShowVideo, std::move(environment))) {
    // Reachability is started first in the construction, so it may be running after a failure at
    // any later step. It and the observers are ended before the recorder is let go.
    recorder->observers_.clear();
    if (recorder->reachability_) recorder->reachability_->stop();
    return nullptr;
  }
  return recorder;
}

// Builds the capture session, destination, settings, preview and queues in that order, then leaves
// starting the capture to the writing queue. False means the session or the server text failed,
// and initWithServer clears up.
bool Recorder::constructWithoutChain(const std::string& server, const std::string& username,
                                     const std::string& password, std::shared_ptr<ui::View> preview, bool mute,
                                     bool usingFrontCamera, bool usingTorch, std::int32_t frameSize, float audioRate,
                                     std::int64_t bitRate, std::int64_t keyFrameInterval, std::int64_t framesPerSecond,
                                     bool showVideo, Environment environment) {
  std::weak_ptr<Recorder> weak = weak_from_this();
  startReachability(environment);
  // Frame size 4 is encoded at 1280x720, all others at 640x368.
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
    // This has to follow setVideoPreview, which makes the layer if there is none yet.
    previewLayer_->setVideoOrientation(statusBarOrientation);
  }
  configureSessionAndQueues(usingTorch, framesPerSecond);
  // The queue exists only after configureSessionAndQueues. The caller gets its recorder without
  // waiting for the camera, and the weak pointer lets a recorder dropped in the meantime go
  // without starting it.
  writingQueue()->async([weak, timeout = environment.readinessTimeout] {
    if (auto self = weak.lock()) self->startCaptureAndReadiness(timeout);
  });
  return true;
}

// The layer is made once and then reused for whichever view is given. A null view leaves the layer
// where it is and clears only the stored preview.
void Recorder::setVideoPreview(std::shared_ptr<ui::View> view) {
  if (!previewLayer_) previewLayer_ = std::make_shared<RecorderPreviewLayer>();
  if (view) {
    previewLayer_->setFrame(view->bounds());
    // Index 0 puts the picture behind the view's other subviews, so controls stay visible.
    view->insertSubview(previewLayer_, 0);
  }
  preview_ = std::move(view);
  // From this store on captureSample feeds the layer. It reads the pointer on another thread, so
  // this is an atomic copy separate from previewLayer_.
  framePreview_.store(previewLayer_);
}

void Recorder::changePreviewFrame(const ui::Rect& frame) {
  if (previewLayer_) previewLayer_->setFrame(frame);
}

// The new size is applied in any state, since it concerns only the screen. The orientation also
// reaches the captured picture, so it changes only while stopped.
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

// 0 stands for no video output.
int Recorder::videoConnectionOrientation() const { return videoOutput_ ? videoOutput_->videoOrientation() : 0; }

void Recorder::enableVideoStabilizationWhenAvailable(bool /*on*/) { configureVideoConnection(); }

void Recorder::setPreferredVideoStabilizationMode(std::int64_t /*mode*/) { configureVideoConnection(); }

// Shared by both stabilisation calls. The work is queued behind what the writing queue already
// holds, and the callers do not wait for it.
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
  // Both edges are clamped, so a window reaching past the picture shrinks to the part inside. With
  // x 56 and width 368 in a picture 400 wide, x0 is 56, x1 is 400 and the cut is 344 wide. With no
  // overlap the result is null.
  const int x0 = std::clamp(x, 0, picture.width()), y0 = std::clamp(y, 0, picture.height());
  const int x1 = std::clamp(x + width, 0, picture.width()), y1 = std::clamp(y + height, 0, picture.height());
  if (x1 <= x0 || y1 <= y0 || !picture.baseAddress()) return nullptr;
  // One buffer serves all cuts of the same size, and the returned pointer shares it. A result
  // therefore keeps its pixels only until the next cut of that size.
  if (!portraitCut_ || portraitCut_->width() != x1 - x0 || portraitCut_->height() != y1 - y0) {
    portraitCut_ = std::make_shared<media::PixelBuffer>(x1 - x0, y1 - y0);
  }
  for (int row = y0; row < y1; ++row) {
    // Rows are copied one at a time because the two pictures can have different row lengths in
    // memory. At 4 bytes a pixel, x0 = 56 skips 224 bytes of each source row.
    std::memcpy(portraitCut_->baseAddress() + static_cast<std::size_t>(row - y0) * portraitCut_->bytesPerRow(),
                picture.baseAddress() + static_cast<std::size_t>(row) * picture.bytesPerRow() + static_cast<std::size_t>(x0) * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
  }
  return portraitCut_;
}

std::shared_ptr<media::SampleBuffer> Recorder::cropSampleBufferWithCGImage(const media::SampleBuffer& sample) {
  if (sample.kind != media::SampleBuffer::Kind::Video || !sample.pixelBuffer) return nullptr;
  // In a picture 480 wide this takes the middle: 480 - 368 = 112, which leaves 56 on either side.
  auto picture = pixelBufferFromCGImage(*sample.pixelBuffer, 56, 0, 368, 640);
  if (!picture) return nullptr;
  auto out = media::SampleBuffer::video(std::move(picture), sample.presentationTimeUs);
  // The new sample is made with the presentation time alone, so the other two times are carried
  // over here.
  out->durationUs = sample.durationUs;
  out->decodeTimeUs = sample.decodeTimeUs;
  return out;
}

// ---- the file-based encoder's sink ----

namespace {
// A parameter frame of the file-based encoder: 00 00 00 01 SPS 00 00 00 01 PPS. (A picture
// frame opens with a 4-byte length, never 1: no slice is one byte long.)
bool isParameterFrame(const std::vector<std::uint8_t>& data) {
  // The size check comes first because data[4] is read. The low five bits of that byte are the
  // unit's type, and 7 is an SPS: 0x67 & 0x1F = 7.
  return data.size() > 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1 && (data[4] & 0x1F) == 7;
}

// Hands the first SPS and PPS of Annex-B bytes to the interface; false without both.
bool handParameterSets(KWLRTMPStreamerInterface& streamer, const std::vector<std::uint8_t>& annexB) {
  std::vector<std::uint8_t> sps, pps;
  media::forEachAnnexBUnit(annexB.data(), annexB.size(), [&](const std::uint8_t* unit, std::size_t size) {
    const int type = unit[0] & 0x1F;
    // Only the first set of each type is kept. Later ones in the same bytes are passed over.
    if (type == 7 && sps.empty()) sps.assign(unit, unit + size);
    if (type == 8 && pps.empty()) pps.assign(unit, unit + size);
    return true;
  });
  if (sps.empty() || pps.empty()) return false;
  // The closing 0 is the video orientation. The landscape encoder uses 1 in gotSpsPps.
  return streamer.updateSPSAndPPS(sps.data(), static_cast<std::int32_t>(sps.size()), pps.data(),
                                  static_cast<std::int32_t>(pps.size()), 0);
}
}  // namespace

// The file-based encoder's counterpart of gotEncodedData. It shares the waiting count, the drop
// rule and afterWrite with it, but sends packets and must supply the parameter sets itself.
void Recorder::encoder(RTH264Encoder& /*encoder*/, const RTVideoFrame& frame) {
  // Empty frames and those with a time of -1 are turned away before they are counted.
  if (frame.data.empty() || frame.pts.value == -1) return;
  auto pq = processingQueue();
  if (!pq) return;
  // Parameter frames carry no picture, so they leave the waiting count alone and are not subject
  // to dropping.
  if (isParameterFrame(frame.data)) {
    // New parameters (after a change of bit rate): the sets of the pictures that follow.
    pq->async([self = shared_from_this(), data = frame.data] {
      if (self->state_.load() != Streaming || !self->streamer_) return;
      handParameterSets(*self->streamer_, data);
    });
    return;
  }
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
      // The count includes this frame, and the key frame test comes after it, so a key frame is
      // let through however many are waiting.
      if (self->numberOfVideoPackets_ > kMaxWaitingUnits) self->dropFrame_.store(true);
      --self->numberOfVideoPackets_;
    }
    if (frame.isKeyFrame) self->dropFrame_.store(false);
    if (self->dropFrame_.load()) {
      if (stats) stats->increaseDropFrame();
      return;
    }
    // With the video switched off (showVideo) the picture is withheld: nothing sent, and
    // nothing lost either.
    if (!self->sendVideo_.load() || !self->streamer_) return;
    // The decoder configuration the encoder gave (getExtradata) holds the parameter sets:
    // this start's interface gets them before its first picture, and again after a new one.
    std::vector<std::uint8_t> avcC;
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(self->codecMutex_);
      // The configuration is copied only when it is newer than the one last accepted. At
      // generation 2 with 1 sent it goes out once, and later pictures find the numbers equal.
      if (self->extradataGeneration_ != self->sentExtradataGeneration_) {
        avcC = self->videoCodecExtradata_;
        // The number is taken together with the bytes. If generation 3 arrives while 2 is being
        // sent, 2 is what gets recorded, and the next picture sends 3.
        generation = self->extradataGeneration_;
      }
    }
    if (!avcC.empty()) {
      AVCConfigReader config(avcC.data(), static_cast<std::uint32_t>(avcC.size()));
      std::vector<std::uint8_t> sps(config.sps().start(), config.sps().start() + config.sps().count());
      std::vector<std::uint8_t> pps(config.pps().start(), config.pps().start() + config.pps().count());
      if (!sps.empty() && !pps.empty() &&
          self->streamer_->updateSPSAndPPS(sps.data(), static_cast<std::int32_t>(sps.size()), pps.data(),
                                           static_cast<std::int32_t>(pps.size()), 0)) {
        // Recorded only on success, so a refused or incomplete configuration is tried again with
        // the next picture.
        self->sentExtradataGeneration_ = generation;
      }
    }
    // The packet record points at the frame's bytes; the interface only reads it.
    AVPacket* packet = av_packet_alloc();
    if (!packet) return;
    // Converts the frame's time to milliseconds: 3003 at a timescale of 30000 gives 100. A
    // timescale of zero or less cannot be divided by and gives 0.
    const std::int64_t ms = frame.pts.timescale > 0 ? av_rescale(frame.pts.value, 1000, frame.pts.timescale) : 0;
    const std::int64_t fps = self->framesPerSecond_.load();
    packet->data = const_cast<std::uint8_t*>(frame.data.data());
    packet->size = static_cast<int>(frame.data.size());
    if (frame.isKeyFrame) packet->flags |= AV_PKT_FLAG_KEY;
    // Decode and presentation time are the same, which holds as long as pictures come in display
    // order.
    packet->pts = packet->dts = ms;
    // A whole number of milliseconds, so 30 frames a second gives 33. The check avoids a division
    // by zero.
    packet->duration = fps > 0 ? 1000 / fps : 0;
    const bool sent = self->streamer_->writeVideoPacket(packet, nullptr, nullptr);
    // The bytes belong to the frame, so the packet lets go of them before it is freed.
    packet->data = nullptr;
    packet->size = 0;
    av_packet_free(&packet);
    self->afterWrite(sent, static_cast<std::int64_t>(frame.data.size()), 1);
  });
}

// Stores the encoder's decoder configuration for the next picture to send. The first one also
// starts the audio, the part gotSpsPps plays for the other encoders.
void Recorder::getExtradata(const std::vector<std::uint8_t>& avcC) {
  bool first = false;
  {
    std::lock_guard lock(codecMutex_);
    first = videoCodecExtradata_.empty();
    videoCodecExtradata_ = avcC;
    // Raised even when the bytes are the same as before, so each delivery is sent again.
    ++extradataGeneration_;
  }
  // The audio starts on its own thread, after the lock is released, so the encoder's callback does
  // not wait for it.
  if (first) std::thread([self = shared_from_this()] { self->startTheAudioEncoder(); }).detach();
}

std::vector<std::uint8_t> Recorder::videoCodecExtradata() const {
  // The copy is made under the lock because getExtradata may be replacing the bytes on another
  // thread.
  std::lock_guard lock(codecMutex_);
  return videoCodecExtradata_;
}
