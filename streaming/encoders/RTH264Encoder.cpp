/*
 * Passes camera samples to AVEncoder and turns the NAL units it hands back into frames for the
 * delegate. onNewParams empties the cached parameter sets; the next unit with a time rebuilds them
 * through generateSPSandPPS, and writeVideoFrames sends them ahead of the picture. mutex_ guards
 * the shared state and stays held during delegate calls, whereas samples, bitrate changes and
 * shutdown reach AVEncoder after it is released.
 */
#include "streaming/encoders/RTH264Encoder.h"

#include "platform/media/SampleBuffer.h"
#include "streaming/encoders/AVCConfigReader.h"
#include "streaming/encoders/AVEncoder.h"

namespace {
// Sample times are microseconds.
constexpr std::int32_t kSampleTimescale = 1000000;
}

std::shared_ptr<RTH264Encoder> RTH264Encoder::initWithBitrate(std::uint64_t bitrate, std::int64_t width,
                                                              std::int64_t height, const std::string& videoProfile,
                                                              std::int64_t keyFrameInterval) {
  std::shared_ptr<RTH264Encoder> e(new RTH264Encoder());
  e->width_ = width;
  e->height_ = height;
  e->keyFrameInterval_ = keyFrameInterval;
  e->bitrate_ = bitrate;
  e->naluStartCode_ = {0x00, 0x00, 0x00, 0x01};
  e->lastPTS_ = RTMediaTime::invalid();
  e->timescale_ = 0;
  e->encoder_ = AVEncoder::encoderForWidth(width, height, bitrate, videoProfile, keyFrameInterval);
  // This object owns the encoder that receives the two blocks; strong captures kept there would
  // form a cycle, and neither object would be freed.
  std::weak_ptr<RTH264Encoder> weak = e;
  e->encoder_->encodeWithBlock(
      [weak](const AVEncoder::NALUnits& units, std::int64_t value) {
        if (auto self = weak.lock()) self->incomingVideoFrames(units, value);
      },
      [weak](const std::vector<std::uint8_t>&) {
        if (auto self = weak.lock()) self->onNewParams();
      });
  return e;
}

void RTH264Encoder::setDelegate(std::weak_ptr<RTEncoderDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void RTH264Encoder::setTimescale(std::int32_t timescale) {
  std::lock_guard lock(mutex_);
  timescale_ = timescale;
}

void RTH264Encoder::setConfigDataForTesting(std::vector<std::uint8_t> avcC) {
  std::lock_guard lock(mutex_);
  configForTesting_ = std::move(avcC);
}

bool RTH264Encoder::encodeSampleBuffer(const media::SampleBuffer& sample) {
  std::shared_ptr<AVEncoder> encoder;
  {
    std::lock_guard lock(mutex_);
    // A timescale set earlier through setTimescale is kept.
    if (timescale_ == 0) timescale_ = kSampleTimescale;
    encoder = encoder_;
  }
  // Called without mutex_: incomingVideoFrames and onNewParams take that non-recursive mutex, so a
  // block run from inside this call would deadlock.
  return encoder ? encoder->encodeFrame(sample) : false;
}

void RTH264Encoder::setBitrate(std::uint64_t bitrate) {
  std::shared_ptr<AVEncoder> encoder;
  {
    std::lock_guard lock(mutex_);
    bitrate_ = bitrate;
    encoder = encoder_;
  }
  if (encoder) encoder->setBitrate(bitrate);
}

std::uint64_t RTH264Encoder::bitrate() const {
  std::lock_guard lock(mutex_);
  return bitrate_;
}

void RTH264Encoder::prepareExtradataForNewBitrate(std::uint64_t bitrate, std::function<void(bool)> completion) {
  std::shared_ptr<AVEncoder> encoder;
  {
    std::lock_guard lock(mutex_);
    encoder = encoder_;
  }
  if (encoder) encoder->prepareExtradataForNewBitrate(bitrate, std::move(completion));
}

void RTH264Encoder::onNewParams() {
  std::lock_guard lock(mutex_);
  newExtradata_ = true;
  if (auto delegate = delegate_.lock()) {
    delegate->getExtradata(!configForTesting_.empty() || !encoder_ ? configForTesting_ : encoder_->getConfigData());
  }
  videoSPSandPPS_.clear();
}

void RTH264Encoder::generateSPSandPPS() {
  const std::vector<std::uint8_t> config =
      !configForTesting_.empty() || !encoder_ ? configForTesting_ : encoder_->getConfigData();
  AVCConfigReader reader(config.data(), static_cast<std::uint32_t>(config.size()));
  // Without both sets the cache stays empty, and the next unit with a time tries again.
  if (reader.sps().count() == 0 || reader.pps().count() == 0) return;
  videoSPSandPPS_ = naluStartCode_;
  videoSPSandPPS_.insert(videoSPSandPPS_.end(), reader.sps().start(), reader.sps().start() + reader.sps().count());
  videoSPSandPPS_.insert(videoSPSandPPS_.end(), naluStartCode_.begin(), naluStartCode_.end());
  videoSPSandPPS_.insert(videoSPSandPPS_.end(), reader.pps().start(), reader.pps().start() + reader.pps().count());
}

void RTH264Encoder::incomingVideoFrames(const NALUnits& units, std::int64_t ptsValue) {
  std::lock_guard lock(mutex_);
  // Units without a time wait here until a timed one closes the gap. SEI units are left out now,
  // so they do not count in the division below.
  if (ptsValue == 0) {
    for (const auto& unit : units) {
      if (!unit.empty() && (unit[0] & 0x7F) != 6) orphanedFrames_.push_back(unit);
    }
    return;
  }
  // Runs before the waiting units are flushed, because the first of them may be the one that the
  // parameter frame has to precede.
  if (videoSPSandPPS_.empty()) generateSPSandPPS();
  const RTMediaTime pts = RTMediaTime::make(ptsValue, timescale_);
  if (!orphanedFrames_.empty()) {
    const auto n = static_cast<std::int64_t>(orphanedFrames_.size());
    const std::int64_t last = lastPTS_.isValid() ? lastPTS_.value : ptsValue;
    // All waiting units get the same stamp. With a last time of 100000, a new one of 133000 and
    // two units waiting, it is 100000 + 33000 / 3 = 111000. With no valid last time, last equals
    // ptsValue and so does the stamp.
    const RTMediaTime stamp = RTMediaTime::make(last + (ptsValue - last) / (n + 1), timescale_);
    for (const auto& unit : orphanedFrames_) writeVideoFrames(NALUnits{unit}, stamp);
    orphanedFrames_.clear();
  }
  writeVideoFrames(units, pts);
  lastPTS_ = pts;
}

void RTH264Encoder::appendNaluLength(std::vector<std::uint8_t>& out, std::size_t length) {
  // A length of 0x1234 becomes 00 00 12 34.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
}

void RTH264Encoder::writeVideoFrames(const NALUnits& units, RTMediaTime pts) {
  RTVideoFrame frame;
  frame.pts = pts;
  for (const auto& unit : units) {
    if (unit.empty()) continue;
    const int type = unit[0] & 0x1F;
    if (type == 6) continue;
    // Type 5 is an IDR slice, from which decoding can start.
    if (type == 5) frame.isKeyFrame = true;
    appendNaluLength(frame.data, unit.size());
    frame.data.insert(frame.data.end(), unit.begin(), unit.end());
  }
  auto delegate = delegate_.lock();
  if (newExtradata_) {
    newExtradata_ = false;
    // The parameter frame takes the time of the units being written, so it is never stamped later
    // than their picture.
    if (delegate && !videoSPSandPPS_.empty()) delegate->encoder(*this, RTVideoFrame{videoSPSandPPS_, pts, true});
  }
  if (delegate && !frame.data.empty()) delegate->encoder(*this, frame);
}

void RTH264Encoder::shutdown() {
  std::shared_ptr<AVEncoder> encoder;
  {
    std::lock_guard lock(mutex_);
    naluStartCode_.clear();
    videoSPSandPPS_.clear();
    orphanedFrames_.clear();
    // Moving the pointer out leaves encoder_ null, so later samples are refused with false and a
    // second shutdown finds no encoder to stop.
    encoder = std::move(encoder_);
  }
  if (encoder) encoder->shutdown();
}
