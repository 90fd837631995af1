/*
 * Camera samples pass through the H.264 encoder and the tone through the AAC encoder; both call
 * back into Chain, which writes their output to one streamer interface. mutex_ guards that
 * interface and timesMutex_ the two maps of capture and send times. Where both are held, mutex_ is
 * taken first, and a new path must keep that order. ProjectPublisher itself only forwards to Chain
 * and installs the microphone.
 */
#include "tests/server/live/ProjectPublisher.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/media/Microphone.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/SyntheticMicrophone.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/encoders/AACEncoder.h"
#include "streaming/encoders/H264HwEncoderImpl.h"
#include "streaming/publisher/KWLRTMPStreamerInterface.h"

namespace kwltest {

class ProjectPublisher::Chain : public H264HwEncoderImplDelegate, public AACEncoderDelegate {
 public:
  bool start(const std::string& url, int width, int height, int frameRate, int bitRate,
             const std::shared_ptr<Chain>& self) {
    width_ = width;
    height_ = height;
    running_ = true;
    {
      // The streamer interface exists before the encoders and camera start, so the first parameter
      // sets and frames have somewhere to go. The lock ends with this block because the encoder
      // callbacks take it too.
      std::lock_guard lock(mutex_);
      face_ = std::make_unique<KWLRTMPStreamerInterface>(url, 44100, width, height, bitRate, frameRate, 10.0f,
                                                         std::weak_ptr<StreamingCallbackListener>());
    }
    encoder_.setDelegate(self);
    encoder_.initEncoder(width, height, bitRate, frameRate);
    aac_ = std::make_shared<AACEncoder>(44100.0f);
    aac_->setDelegate(self);
    camera_ = std::make_unique<media::SyntheticCamera>(width, height, frameRate);
    camera_->startRunning([this, frameRate](std::shared_ptr<media::SampleBuffer> sample) {
      {
        // The camera draws frame n at n / frameRate seconds of its clock.
        const std::int64_t n = (sample->presentationTimeUs * frameRate + 500'000) / 1'000'000;
        std::lock_guard lock(timesMutex_);
        captured_[n] = std::chrono::steady_clock::now();
        // The map is ordered by frame number, so the first entry is the oldest. 3000 entries are
        // 200 seconds at 15 per second.
        if (captured_.size() > 3000) captured_.erase(captured_.begin());
      }
      // Called with timesMutex_ released: gotEncodedData takes both locks, and would deadlock if
      // the encoder called it on this thread.
      encoder_.encodeSampleBuffer(*sample);
    });
    aac_->start();
    std::lock_guard lock(mutex_);
    // A false result undoes nothing: camera and encoders keep running until stop().
    return face_->connected();
  }

  void stop() {
    // Makes stop() harmless before start and when repeated, as when the destructor follows an
    // explicit stop.
    if (!running_) return;
    running_ = false;
    // Sources stop before the streamer closes. mutex_ is not held yet, since a callback still in
    // progress may need it to finish.
    if (camera_) camera_->stopRunning();
    encoder_.shutdown();
    if (aac_) aac_->stop();
    std::lock_guard lock(mutex_);
    if (face_) face_->closeStreamer();
    // A callback that comes later finds face_ null and drops its data.
    face_.reset();
  }

  void gotSpsPps(const std::uint8_t* sps, std::int32_t spsLength, const std::uint8_t* pps, std::int32_t ppsLength,
                 std::int32_t orientation) override {
    std::lock_guard lock(mutex_);
    if (!face_) return;
    std::vector<std::uint8_t> s(sps, sps + spsLength), p(pps, pps + ppsLength);
    face_->updateSPSAndPPS(s.data(), spsLength, p.data(), ppsLength, orientation);
  }
  void gotEncodedData(const std::uint8_t* data, std::int32_t size, bool key, std::uint32_t pts, std::int32_t) override {
    // Taken before the lock, so time spent waiting for mutex_ counts toward sending, not encoding.
    const auto encoded = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // A frame whose write fails is neither counted nor given send times.
    if (!face_ || !face_->writeVideoData(data, size, width_, height_, key, pts)) return;
    ++videoSent;
    // The tag's time stamp, as the streamer interface makes it.
    const auto streamMs = std::uint32_t(std::max<std::int32_t>(0, std::int32_t(pts - face_->startVideoTimestamp())));
    std::lock_guard times(timesMutex_);
    sent_[streamMs] = {encoded, std::chrono::steady_clock::now()};
    if (sent_.size() > 3000) sent_.erase(sent_.begin());
  }
  void encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t timestamp) override {
    {
      std::lock_guard lock(mutex_);
      if (face_ && face_->writeAudioPacket(packet.get(), nullptr, nullptr, timestamp)) ++audioSent;
    }
    // Runs on every path, including a null face_ or a failed write, so the payload is released
    // regardless.
    packet->releasePayload();
  }

  std::optional<std::chrono::steady_clock::time_point> captureTime(std::int64_t frameNumber) {
    std::lock_guard lock(timesMutex_);
    const auto it = captured_.find(frameNumber);
    if (it == captured_.end()) return std::nullopt;
    return it->second;
  }

  std::optional<VideoSendTimes> videoSendTimes(std::uint32_t streamMs) {
    std::lock_guard lock(timesMutex_);
    const auto it = sent_.find(streamMs);
    if (it == sent_.end()) return std::nullopt;
    return it->second;
  }

  // The order comes from the map's keys, ascending by stamp.
  std::vector<std::uint32_t> videoSendStamps() {
    std::lock_guard lock(timesMutex_);
    std::vector<std::uint32_t> stamps;
    for (const auto& entry : sent_) stamps.push_back(entry.first);
    return stamps;
  }

  // Atomic, so the counters can be read without waiting for a write that holds mutex_.
  std::atomic<int> videoSent{0};
  std::atomic<int> audioSent{0};

 private:
  std::mutex mutex_;
  std::unique_ptr<KWLRTMPStreamerInterface> face_;
  H264HwEncoderImpl encoder_;
  std::shared_ptr<AACEncoder> aac_;
  std::unique_ptr<media::SyntheticCamera> camera_;
  int width_ = 0;
  int height_ = 0;
  bool running_ = false;
  std::mutex timesMutex_;
  std::map<std::int64_t, std::chrono::steady_clock::time_point> captured_;
  std::map<std::uint32_t, VideoSendTimes> sent_;
};

ProjectPublisher::ProjectPublisher() : chain_(std::make_shared<Chain>()) {
  // 44100 matches the rate Chain gives the AAC encoder and the streamer interface; change them
  // together.
  media::Microphone::setCurrent(std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
}

ProjectPublisher::~ProjectPublisher() {
  // The chain stops before its microphone is taken away.
  stop();
  media::Microphone::setCurrent(nullptr);
}

bool ProjectPublisher::start(const std::string& url, int width, int height, int frameRate, int bitRate) {
  // Chain receives its own shared_ptr because it hands that to both encoders as their delegate.
  return chain_->start(url, width, height, frameRate, bitRate, chain_);
}

void ProjectPublisher::stop() { chain_->stop(); }

int ProjectPublisher::videoFramesSent() const { return chain_->videoSent.load(); }
int ProjectPublisher::audioFramesSent() const { return chain_->audioSent.load(); }
std::optional<std::chrono::steady_clock::time_point> ProjectPublisher::captureTime(std::int64_t frameNumber) const {
  return chain_->captureTime(frameNumber);
}
std::optional<ProjectPublisher::VideoSendTimes> ProjectPublisher::videoSendTimes(std::uint32_t streamMs) const {
  return chain_->videoSendTimes(streamMs);
}
std::vector<std::uint32_t> ProjectPublisher::videoSendStamps() const { return chain_->videoSendStamps(); }

}  // namespace kwltest
