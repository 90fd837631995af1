#pragma once
// The file-based H.264 encoder's face towards the engine: camera samples go to the file
// engine (AVEncoder.h); the access units it reads back become RTVideoFrame records for
// the delegate, each picture frame preceded by a parameter frame when new parameters
// arrived. Units that came without a time value wait and leave, each alone, with a time
// between the last written one and the next.
//
// Threads: encodeSampleBuffer on the producer's thread; the delegate is called on the
// file engine's threads, one call at a time, under the encoder's lock (a delegate must not
// call back into the encoder). The rest: any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "streaming/encoders/RTEncoderDelegate.h"
#include "streaming/encoders/RTSampleBufferEncoder.h"
#include "streaming/encoders/RTVideoFrame.h"

class AVEncoder;

class RTH264Encoder : public RTSampleBufferEncoder, public std::enable_shared_from_this<RTH264Encoder> {
 public:
  using NALUnits = std::vector<std::vector<std::uint8_t>>;

  // initWithBitrate:width:height:videoProfile:keyFrameInterval:
  static std::shared_ptr<RTH264Encoder> initWithBitrate(std::uint64_t bitrate, std::int64_t width,
                                                        std::int64_t height, const std::string& videoProfile,
                                                        std::int64_t keyFrameInterval);
  bool encodeSampleBuffer(const media::SampleBuffer& sample) override;
  void setBitrate(std::uint64_t bitrate);
  std::uint64_t bitrate() const;
  void prepareExtradataForNewBitrate(std::uint64_t bitrate, std::function<void(bool)> completion);
  void shutdown();

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  std::int64_t keyFrameInterval() const { return keyFrameInterval_; }
  void setDelegate(std::weak_ptr<RTEncoderDelegate> delegate);
  std::shared_ptr<AVEncoder> encoder() const { return encoder_; }

  // The steps the file engine drives: an access unit with its time value (0: none), and
  // new parameters. Public so that their rules can be checked without files.
  void incomingVideoFrames(const NALUnits& units, std::int64_t ptsValue);
  void onNewParams();
  // The timescale taken from the first sample (microseconds); tests may set one.
  void setTimescale(std::int32_t timescale);
  // The parameter frame's source when no file engine runs (tests).
  void setConfigDataForTesting(std::vector<std::uint8_t> avcC);

 private:
  RTH264Encoder() = default;
  void writeVideoFrames(const NALUnits& units, RTMediaTime pts);
  void generateSPSandPPS();
  static void appendNaluLength(std::vector<std::uint8_t>& out, std::size_t length);

  std::int64_t width_ = 0, height_ = 0, keyFrameInterval_ = 0;
  mutable std::mutex mutex_;
  std::uint64_t bitrate_ = 0;
  std::weak_ptr<RTEncoderDelegate> delegate_;
  std::shared_ptr<AVEncoder> encoder_;
  std::vector<std::uint8_t> naluStartCode_;
  std::vector<std::uint8_t> videoSPSandPPS_;
  std::vector<std::uint8_t> configForTesting_;
  std::int32_t timescale_ = 0;
  NALUnits orphanedFrames_;
  RTMediaTime lastPTS_;
  bool newExtradata_ = false;
};
