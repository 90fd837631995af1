#include "streaming/encoders/H264HwEncoderImpl.h"

#include <cstring>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/H264CompressionSession.h"
#include "platform/media/SampleBuffer.h"
#include "streaming/KWLCurrentTime.h"
#include "streaming/publisher/RTAdaptiveBitrateManager.h"

H264HwEncoderImpl::H264HwEncoderImpl() : h264EncoderBuffer_(kAccessUnitSize) {}

H264HwEncoderImpl::~H264HwEncoderImpl() { shutdown(); }

void H264HwEncoderImpl::initEncoder(std::int32_t width, std::int32_t height, std::int32_t bitrate,
                                    std::int32_t /*keyFrameInterval*/) {
  auto created = media::H264CompressionSession::create(width, height,
                                                       [this](const media::EncodedFrame& f) { output(f); });
  if (!created) {
    foundation::logError("H264HwEncoderImpl", "compression session not created: " + created.error().message);
    return;
  }
  session_ = std::move(created.value());
  session_->setRealTime(true);
  // One encoder thread: each further frame thread holds a frame back (67 ms at 15 fps)
  // between the camera and the stream. The faster encoding keeps one thread ahead of a
  // 1280x720 camera at 30 fps on a loaded machine: a thread that falls behind lets up to
  // three pictures queue in front of it (about 100 ms more between camera and viewer).
  session_->setThreadCount(1);
  session_->setPrioritizeEncodingSpeedOverQuality(true);
  if (frameRate_ > 0) session_->setExpectedFrameRate(frameRate_);
  session_->setProfileLevel(media::H264ProfileLevel::MainAutoLevel);
  session_->setAllowFrameReordering(false);
  session_->setAverageBitRate(bitrate);
  session_->setMaxKeyFrameIntervalDuration(2);
  if (auto s = session_->prepareToEncodeFrames(); !s) {
    foundation::logError("H264HwEncoderImpl", "compression session not prepared: " + s.error().message);
    session_.reset();
  }
}

void H264HwEncoderImpl::encodeSampleBuffer(const media::SampleBuffer& sample) {
  if (!session_ || !sample.pixelBuffer) return;
  if (const std::int32_t rate = requestedBitrate_.exchange(0); rate > 0) session_->setAverageBitRate(rate);
  media::EncodeFrameOptions options;
  options.forceKeyFrame = forceKeyFrame_.exchange(false);
  if (auto s = session_->encodeFrame(*sample.pixelBuffer, sample.presentationTimeUs, options); !s) {
    foundation::logError("H264HwEncoderImpl", "encode failed; session released: " + s.error().message);
    session_->invalidate();
    session_.reset();
  }
}

void H264HwEncoderImpl::setBitrate(std::int32_t bitsPerSecond) {
  if (bitsPerSecond > 0) requestedBitrate_.store(bitsPerSecond);
}

void H264HwEncoderImpl::bitrateChangedNotification(const foundation::Notification& notification) {
  const auto& info = notification.userInfo();
  if (!info.is_object()) return;
  const auto it = info.find(RT_Notification_Bitrate_key);
  if (it == info.end() || !it->is_number_unsigned()) return;
  const std::uint64_t rate = it->get<std::uint64_t>();
  if (rate == 0 || rate > static_cast<std::uint64_t>(INT32_MAX)) return;
  setBitrate(static_cast<std::int32_t>(rate));
}

void H264HwEncoderImpl::shutdown() {
  // Frames handed in before the stop are still encoded and delivered (the session holds
  // up to three, and its encoder threads one more each); only output that could arrive
  // once shutdown has returned is dropped.
  if (session_) (void)session_->completeFrames();
  stopEncoding_.store(true);
  if (session_) {
    session_->invalidate();
    session_.reset();
  }
}

void H264HwEncoderImpl::discard() {
  stopEncoding_.store(true);
  if (session_) {
    session_->invalidate();
    session_.reset();
  }
}

std::size_t H264HwEncoderImpl::avccToAnnexB(const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
  std::size_t offset = 0;
  while (size >= 4 && offset < size - 4) {
    const std::size_t length = static_cast<std::size_t>(in[offset]) << 24 | static_cast<std::size_t>(in[offset + 1]) << 16 |
                               static_cast<std::size_t>(in[offset + 2]) << 8 | in[offset + 3];
    if (length > size - offset - 4) break;  // a length running past the end: stop here
    static constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
    std::memcpy(out + offset, kStartCode, 4);
    std::memcpy(out + offset + 4, in + offset + 4, length);
    offset += 4 + length;
  }
  return offset;
}

void H264HwEncoderImpl::output(const media::EncodedFrame& frame) {
  if (frame.status != 0 || !frame.dataReady || stopEncoding_.load()) return;
  const bool keyFrame = !frame.notSync;
  auto delegate = delegate_.lock();
  const std::int32_t orientation = videoOrientation_.load();
  if (keyFrame && frame.sps && frame.pps) {
    if (frame.spsSize <= kParameterSetSize && frame.ppsSize <= kParameterSetSize) {
      std::memcpy(sps_, frame.sps, frame.spsSize);
      spsLength_ = static_cast<std::int32_t>(frame.spsSize);
      std::memcpy(pps_, frame.pps, frame.ppsSize);
      ppsLength_ = static_cast<std::int32_t>(frame.ppsSize);
      if (delegate) delegate->gotSpsPps(sps_, spsLength_, pps_, ppsLength_, orientation);
    } else {
      foundation::logWarning("H264HwEncoderImpl", "parameter set longer than 1024 bytes not passed on");
    }
  }
  if (!frame.data || frame.size == 0) return;
  if (frame.size > static_cast<std::size_t>(kAccessUnitSize)) {
    foundation::logWarning("H264HwEncoderImpl", "access unit larger than 1 MiB dropped");
    return;
  }
  const std::size_t size = avccToAnnexB(frame.data, frame.size, h264EncoderBuffer_.data());
  if (size == 0) return;
  if (delegate) {
    delegate->gotEncodedData(h264EncoderBuffer_.data(), static_cast<std::int32_t>(size), keyFrame,
                             KWLCurrentTime::currentMiliseonds(), orientation);
  }
}
