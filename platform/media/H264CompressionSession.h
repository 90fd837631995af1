#pragma once
// Stands in for the platform's hardware H.264 compression session, on x264 through
// libavcodec. Output is what the hardware session gives: per frame, the access unit's
// NAL units each behind a 4-byte big-endian length (SEI and delimiters removed, one slice
// per frame), a not-sync flag, and the stream's parameter sets.
//
// Threads: create, the setters, prepareToEncodeFrames, encodeFrame, completeFrames and
// invalidate from one controlling thread. The output callback runs on the session's own
// thread ("VTEncoder"), one frame at a time, in encoding order.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Error.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace media {

class PixelBuffer;

enum class H264ProfileLevel { Unknown = 0, BaselineAutoLevel, MainAutoLevel, HighAutoLevel };

// One output of the session. Every pointer is valid only during the callback.
struct EncodedFrame {
  int status = 0;  // 0: success
  bool dataReady = false;
  bool notSync = false;  // false for a key (IDR) frame
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // The parameter sets of the stream; empty until the first key frame.
  const std::uint8_t* sps = nullptr;
  std::size_t spsSize = 0;
  const std::uint8_t* pps = nullptr;
  std::size_t ppsSize = 0;
  std::int64_t presentationTimeUs = 0;
};

// Per-frame properties of a submission.
struct EncodeFrameOptions {
  // Encode this picture as a key (IDR) frame whatever the key-frame interval says.
  bool forceKeyFrame = false;
};

class H264CompressionSession {
 public:
  using OutputCallback = std::function<void(const EncodedFrame&)>;

  // Refuses (error 1) a size the encoder cannot code: a side that is odd (4:2:0 codes
  // whole 2 x 2 blocks), not positive or beyond the device's maximum.
  static foundation::Result<std::unique_ptr<H264CompressionSession>> create(int width, int height,
                                                                            OutputCallback output);
  // The largest picture the device's encoder takes, each side on its own (8192 by default).
  // Process-wide, any thread; tests narrow it to play a device with a smaller encoder.
  static void setMaximumPictureSize(int width, int height);
  ~H264CompressionSession();
  H264CompressionSession(const H264CompressionSession&) = delete;
  H264CompressionSession& operator=(const H264CompressionSession&) = delete;

  // Properties; they take effect at prepareToEncodeFrames (or the first frame), except the
  // average bit rate.
  void setRealTime(bool on) { realTime_ = on; }
  // Encode each picture faster at some cost in quality for its bit rate, so that one encoder
  // thread keeps up with the camera on a busy machine instead of letting pictures queue.
  void setPrioritizeEncodingSpeedOverQuality(bool on) { speedOverQuality_ = on; }
  void setProfileLevel(H264ProfileLevel level) { profile_ = level; }
  void setAllowFrameReordering(bool on) { allowReordering_ = on; }
  // Also while encoding: frames submitted afterwards are encoded at the new rate, as the
  // hardware session does. Any thread.
  void setAverageBitRate(std::int32_t bitsPerSecond);
  std::int32_t averageBitRate() const;
  void setMaxKeyFrameIntervalDuration(double seconds) { maxKeyIntervalS_ = seconds; }
  void setExpectedFrameRate(double fps) { expectedFps_ = fps; }
  // Encoder threads (frame threads; each adds a frame of delay). Default 2.
  void setThreadCount(int threads) { threads_ = threads; }

  foundation::Status prepareToEncodeFrames();
  // Submits a BGRA picture; waits while three frames are already pending. An error when
  // the session failed, was completed or was invalidated.
  foundation::Status encodeFrame(const PixelBuffer& picture, std::int64_t presentationTimeUs,
                                 EncodeFrameOptions options = {});
  // Encodes everything pending and delivers it; the session takes no frames afterwards.
  foundation::Status completeFrames();
  // Drops pending frames and stops the output thread. No output after it returns.
  void invalidate();

 private:
  // Converts and scales a picture of another size into the encoder's frame.
  bool scaleInto(const PixelBuffer& picture, AVFrame* frame);
  H264CompressionSession(int width, int height, OutputCallback output);
  void run();
  void deliver(AVPacket* packet, std::int64_t ptsUs);
  void fail(int status);

  const int width_;
  const int height_;
  OutputCallback output_;
  bool realTime_ = false;
  bool speedOverQuality_ = false;
  H264ProfileLevel profile_ = H264ProfileLevel::MainAutoLevel;
  bool allowReordering_ = true;
  std::int32_t bitRate_ = 0;         // guarded by mutex_
  std::int32_t pendingBitRate_ = 0;  // a new rate for the output thread to apply; guarded by mutex_
  double maxKeyIntervalS_ = 0;
  double expectedFps_ = 30;
  int threads_ = 2;

  AVCodecContext* codec_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::int64_t lastPtsUs_ = INT64_MIN;
  std::int64_t lastKeyPtsUs_ = INT64_MIN;

  mutable std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<AVFrame*> freeFrames_;
  std::deque<AVFrame*> pending_;  // nullptr: drain the encoder
  bool prepared_ = false;
  bool stopping_ = false;
  bool completed_ = false;
  bool drained_ = false;
  int failedStatus_ = 0;
  std::thread thread_;

  // Output thread only.
  AVPacket* packet_ = nullptr;
  std::vector<std::uint8_t> avcc_;
  std::vector<std::uint8_t> sps_;
  std::vector<std::uint8_t> pps_;
};

}  // namespace media
