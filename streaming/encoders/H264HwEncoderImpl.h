#pragma once
// Compresses BGRA camera frames to H.264 through the compression session (x264 stand-in
// of the hardware encoder) and hands its delegate the parameter sets on every key frame
// and each access unit as one Annex-B buffer, stamped with the media clock at output.
//
// Threads: initEncoder, encodeSampleBuffer and shutdown from the recorder's frame path
// (one thread at a time); the delegate is called on the session's output thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "streaming/encoders/H264HwEncoderImplDelegate.h"

namespace foundation {
struct Notification;
}
namespace media {
class H264CompressionSession;
struct EncodedFrame;
struct SampleBuffer;
}  // namespace media

class H264HwEncoderImpl {
 public:
  static constexpr std::int32_t kParameterSetSize = 1024;
  static constexpr std::int32_t kAccessUnitSize = 1048576;

  H264HwEncoderImpl();  // initWithConfiguration
  ~H264HwEncoderImpl();
  H264HwEncoderImpl(const H264HwEncoderImpl&) = delete;
  H264HwEncoderImpl& operator=(const H264HwEncoderImpl&) = delete;

  // Creates and prepares the session: real time, Main profile, no frame reordering, one
  // encoder thread (each frame leaves before the next goes in), the average bit rate, key
  // frames at most 2 s apart (the interval argument is not used).
  void initEncoder(std::int32_t width, std::int32_t height, std::int32_t bitrate, std::int32_t keyFrameInterval);
  // The camera's frame rate, which the rate control divides the average bit rate by (it
  // takes frames as coming at this rate: reading each frame's duration from the next
  // frame's time would hold every frame back by one). Set before initEncoder; 0: 30.
  void setFrameRate(double framesPerSecond) { frameRate_ = framesPerSecond; }
  // Submits the sample's picture with its presentation time. Without a session nothing
  // happens; a failed submission tears the session down for good.
  void encodeSampleBuffer(const media::SampleBuffer& sample);
  // Completes the pending frames, so that every frame submitted before the call reaches
  // the delegate before it returns; then stops delivery and releases the session.
  void shutdown();
  // Stops delivery and releases the session without completing the pending frames (for a
  // stream whose connection is gone: they would reach no one); the frame being encoded
  // finishes undelivered. Nothing reaches the delegate once it has returned.
  void discard();

  // The next picture submitted is encoded as a key frame (IDR, with the parameter sets in
  // front), for a stream taken up again mid-way. Any thread.
  void forceKeyFrame() { forceKeyFrame_.store(true); }

  // The average bit rate from the next frame on (the adaptive bit-rate manager's target).
  // Any thread.
  void setBitrate(std::int32_t bitsPerSecond);
  // Takes the target of an "RT_New_Bitrate_Notification" ("RT_Notification_Bitrate_key");
  // a notification without a usable one changes nothing. Any thread.
  void bitrateChangedNotification(const foundation::Notification& notification);

  double frameRate() const { return frameRate_; }
  bool hasSession() const { return session_ != nullptr; }
  std::weak_ptr<H264HwEncoderImplDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<H264HwEncoderImplDelegate> d) { delegate_ = std::move(d); }
  std::int32_t videoOrientation() const { return videoOrientation_.load(); }
  void setVideoOrientation(std::int32_t v) { videoOrientation_.store(v); }

  // Rewrites length-prefixed NAL units as Annex-B at the same offsets (4-byte start code
  // in place of each length), into `out` of at least `size` bytes. Returns the bytes
  // written, which equal `size` for well-formed input; a length running past the end
  // stops the conversion there.
  static std::size_t avccToAnnexB(const std::uint8_t* in, std::size_t size, std::uint8_t* out);

 private:
  void output(const media::EncodedFrame& frame);

  std::unique_ptr<media::H264CompressionSession> session_;
  std::uint8_t sps_[kParameterSetSize] = {};
  std::int32_t spsLength_ = 0;
  std::uint8_t pps_[kParameterSetSize] = {};
  std::int32_t ppsLength_ = 0;
  std::vector<std::uint8_t> h264EncoderBuffer_;
  std::atomic<bool> stopEncoding_{false};
  std::atomic<std::int32_t> videoOrientation_{0};
  std::atomic<std::int32_t> requestedBitrate_{0};  // applied on the frame path; 0: none
  std::atomic<bool> forceKeyFrame_{false};          // taken by the next submission
  std::weak_ptr<H264HwEncoderImplDelegate> delegate_;
  double frameRate_ = 0;
};
