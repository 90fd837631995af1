#pragma once
// The recorder's object face of the process-wide publisher (Publisher.h): created for
// each broadcast start, it creates and connects the publisher, turns the recorder's
// absolute millisecond time stamps into stream-relative ones, and rewrites parameter sets
// into one Annex-B buffer. Write results are passed up: false when the publisher did not
// send the frame (not connected and reconnection failed, headers not sendable, refused).
// The publisher it created is its own: closeStreamer, or its destruction, closes that one
// (and its connection) and never a publisher that a later interface created.
//
// Threads: any, one call at a time (the recorder's movie-processing queue, and its start
// and stop work); the publisher's mutex orders the calls into the publisher.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RT_AVPachet;
class StreamingCallbackListener;
struct AVCodecContext;
struct AVPacket;

class KWLRTMPStreamerInterface {
 public:
  static constexpr std::int32_t kSpsAndPpsSize = 1024;

  // initWithUrl:andAudioRate:andVideoWidth:andVideoHeight:andvideoRate:andVideoFrameRate:
  // rtmpTimeout:callbackListener:. The audio rate selects the AAC sequence header's
  // sampling frequency; the time-out and the listener are not used.
  KWLRTMPStreamerInterface(const std::string& url, std::int32_t audioRate, std::int32_t videoWidth,
                           std::int32_t videoHeight, std::int32_t videoRate, std::int64_t videoFrameRate,
                           float rtmpTimeout, std::weak_ptr<StreamingCallbackListener> callbackListener);
  // Closes its publisher when closeStreamer has not.
  ~KWLRTMPStreamerInterface();
  KWLRTMPStreamerInterface(const KWLRTMPStreamerInterface&) = delete;
  KWLRTMPStreamerInterface& operator=(const KWLRTMPStreamerInterface&) = delete;

  // Whether the last connection attempt (the constructor's, or reconnect's) succeeded.
  bool connected() const { return connected_; }
  // Connects this interface's publisher again when it is not connected (the headers go out
  // again before the next frame). False when the attempt failed, or when a later
  // interface's publisher has replaced this one's. Blocks for as long as the attempt lasts.
  bool reconnect();

  // Raises nal_ref_idc 1 to 3 in the caller's own buffers (0x27 -> 0x67, 0x28 -> 0x68),
  // then hands 00 00 00 01 SPS 00 00 00 01 PPS to the publisher. False (and nothing
  // done) for a null set or sets longer than the 1,024-byte scratch buffer allows.
  bool updateSPSAndPPS(std::uint8_t* sps, std::int32_t spsLength, std::uint8_t* pps, std::int32_t ppsLength,
                       std::int32_t orientation);
  bool writeVideoData(const std::uint8_t* data, std::int32_t size, std::int32_t videoWidth, std::int32_t videoHeight,
                      bool keyframe, std::uint32_t timestamp);
  bool writeAudioPacket(const RT_AVPachet* packet, AVCodecContext* audioCodecContext,
                        AVCodecContext* videoCodecContext, std::uint32_t timestamp);
  bool writeAudioData(const std::uint8_t* data, std::int32_t size, std::uint32_t timestamp);
  // A picture frame of the file-based encoder (its NAL units, each behind a 4-byte
  // big-endian length; key flag; time stamp in milliseconds of the encoder's own clock),
  // sent as one video frame at the size last given. Its times keep their distances: the
  // first packet goes out at the moment it is written, each later one that much after it
  // as its time stamp says. The parameter sets reach the publisher through
  // updateSPSAndPPS first. False for an empty packet, a length running past the end, or a
  // frame the publisher did not send. The codec records are not used.
  bool writeVideoPacket(AVPacket* packet, AVCodecContext* audioCodecContext, AVCodecContext* videoCodecContext);
  // Closes this interface's publisher (publisher_close_id); later writes find none.
  void closeStreamer();

  std::int32_t videoWidth() const { return videoWidth_; }
  void setVideoWidth(std::int32_t v) { videoWidth_ = v; }
  std::int32_t videoHeight() const { return videoHeight_; }
  void setVideoHeight(std::int32_t v) { videoHeight_ = v; }
  std::int32_t videoBitrate() const { return videoBitrate_; }
  void setVideoBitrate(std::int32_t v) { videoBitrate_ = v; }
  std::int32_t videoFrameRate() const { return videoFrameRate_; }
  void setVideoFrameRate(std::int32_t v) { videoFrameRate_ = v; }
  std::uint32_t startVideoTimestamp() const { return startVideoTimestamp_; }
  // A stream's time for a media-clock reading: reading - start (a reading before the start
  // counts as 0), moved a millisecond past `last`, the stream's previous time (-1 before
  // the first), when it does not rise; `last` is updated.
  static std::uint32_t streamTimestamp(std::uint32_t reading, std::uint32_t start, std::int64_t& last);
  std::uint32_t startAudioTimestamp() const { return startAudioTimestamp_; }

 private:
  std::uint8_t spsAndPPS_[kSpsAndPpsSize] = {};
  std::uint32_t startVideoTimestamp_ = 0;
  std::uint32_t startAudioTimestamp_ = 0;
  // Each stream's time stamps must rise: packets handed over in the same millisecond
  // (a busy machine delivers them in bursts) would otherwise repeat a time stamp,
  // which players and recorders reject. Each is touched only by its stream's thread.
  std::int64_t lastVideoRelative_ = -1;
  std::int64_t lastAudioRelative_ = -1;
  std::int32_t videoWidth_ = 0;
  std::int32_t videoHeight_ = 0;
  std::int32_t videoBitrate_ = 0;
  std::int32_t videoFrameRate_ = 0;
  bool connected_ = false;
  std::string url_;
  std::uint64_t publisherId_ = 0;  // the publisher this interface created (publisher_id)
  // Packets of the file-based encoder: the clock reading their time 0 stands for, taken
  // at the first one, and the Annex-B copy of the packet being sent.
  std::optional<std::uint32_t> packetClockOrigin_;
  std::vector<std::uint8_t> packetScratch_;
};
