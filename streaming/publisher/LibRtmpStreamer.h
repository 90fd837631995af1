#pragma once
// A second publisher over librtmp, beside the process-wide one (Publisher.h): its own
// connection, its own FLV tags handed whole to the library's FLV-writing call (or, with
// usingRTMPWrite off, sent as single messages on chunk stream 4), an ECMA-array
// onMetaData, and a copy of every video tag in "test.flv" in the documents folder.
// Nothing in the program creates one.
//
// Sizes are checked: parameter sets longer than their 1,024-byte stores and tags larger
// than the 10 MiB send buffer are refused (false), never written past an end.
//
// Threads: any, one call at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "streaming/publisher/FrameRateCalculator.h"

class RT_AVPachet;
class StreamingCallbackListener;
struct AVCodecContext;
struct AVPacket;
struct RTMP;

class LibRtmpStreamer {
 public:
  static constexpr std::size_t kParameterSetSize = 1024;
  static constexpr std::size_t kMetaDataSize = 1024;
  static constexpr std::size_t kSendBufferSize = 10485760;
  // Above this a single message prints a warning (and is sent all the same).
  static constexpr std::size_t kPacketWarningSize = 32768;

  // initWithUrl:andAudioRate:andvideoRate:andVideoFrameRate:rtmpTimeout:callbackListener:
  // Takes both start readings of the media clock, creates the local file and connects;
  // nullptr when the connection fails. The time-out and the listener are not used.
  static std::unique_ptr<LibRtmpStreamer> initWithUrl(const std::string& url, std::int32_t audioRate,
                                                       std::int32_t videoRate, std::int64_t videoFrameRate,
                                                       float rtmpTimeout,
                                                       std::weak_ptr<StreamingCallbackListener> callbackListener);
  ~LibRtmpStreamer();
  LibRtmpStreamer(const LibRtmpStreamer&) = delete;
  LibRtmpStreamer& operator=(const LibRtmpStreamer&) = delete;

  // Drops any previous session, then connects and publishes to the URL, the whole attempt
  // (lookup, TCP connection, handshake, publish) within 10 s, and sets the outgoing chunk
  // size to 1000.
  bool connect();
  // Sets the session's outgoing chunk size and sends Set Chunk Size.
  bool setChunkSize(std::int32_t size);
  bool isConnected() const;

  // Copies both sets (no start codes) and raises nal_ref_idc (0x27 -> 0x67, 0x28 -> 0x68);
  // the next video frame re-sends the headers. False, and nothing kept, for a set that is
  // empty or longer than kParameterSetSize.
  bool updateSPSAndPPS(const std::uint8_t* sps, std::size_t spsLength, const std::uint8_t* pps,
                       std::size_t ppsLength, std::int32_t orientation);
  // One NAL unit behind a 4-byte start code, with the media-clock time. A new size (or
  // new parameter sets) first sends onMetaData, the AAC header and the AVC header. Type 1
  // goes out as a non-key frame, type 5 as a key frame; other types are not sent (the
  // result is then the header send's, or false).
  bool writeVideoData(const std::uint8_t* data, std::size_t size, std::int32_t videoWidth, std::int32_t videoHeight,
                      std::uint32_t timestamp);
  // One raw AAC frame with the media-clock time; the AAC header goes first, once.
  bool writeAudioPacket(const RT_AVPachet* packet, AVCodecContext* audioCodecContext,
                        AVCodecContext* videoCodecContext, std::uint32_t timestamp);
  // A packet of length-prefixed NAL units with millisecond times: for a key packet the
  // AVC header first (the video record's decoder configuration, else the stored sets),
  // then the first unit as one video message.
  bool writeVideoPacket(const AVPacket* packet, AVCodecContext* audioCodecContext, AVCodecContext* videoCodecContext);
  // Marks the streamer stopped; the session stays open until destruction.
  void closeStreamer() { stopped_ = true; }
  bool isStopped() const { return stopped_; }

  std::int32_t videoWidth() const { return videoWidth_; }
  std::int32_t videoHeight() const { return videoHeight_; }
  bool usingRTMPWrite() const { return usingRTMPWrite_; }
  void setUsingRTMPWrite(bool on) { usingRTMPWrite_ = on; }
  const std::string& filePath() const { return filePath_; }
  const FrameRateCalculator& frameRateCalculator() const { return frameRateCalculator_; }

  // Sees every FLV tag (head, body, previous-tag size) as it is handed on, with the
  // library's result.
  using TagObserver = std::function<void(std::span<const std::uint8_t> tag, bool ok)>;
  void setTagObserver(TagObserver observer) { tagObserver_ = std::move(observer); }

 private:
  LibRtmpStreamer() = default;
  void openLocalFile();
  // Lays out one tag in the send buffer whose body is `pieces` in order; its size, or 0
  // when it does not fit.
  std::size_t layoutTag(std::uint8_t type, std::uint32_t time,
                        std::initializer_list<std::span<const std::uint8_t>> pieces);
  bool sendTag(std::size_t tagSize, bool toFile);
  bool sendMetaData();
  bool sendAudioHeader();
  bool sendAvcHeader();
  bool sendVideo(const std::uint8_t* nal, std::size_t length, bool isKeyFrame, std::uint32_t time);

  RTMP* rtmpEngine_ = nullptr;
  std::vector<char> pushURL_;  // librtmp keeps pointers into it for the session's life
  std::uint32_t startAudioTimestamp_ = 0;
  std::uint32_t startVideoTimestamp_ = 0;
  std::int32_t audioBitRate_ = 0;
  std::int32_t videoBitRate_ = 0;
  std::int64_t videoFrameRate_ = 0;
  std::int32_t videoWidth_ = 0;
  std::int32_t videoHeight_ = 0;
  std::uint8_t spsData_[kParameterSetSize] = {};
  std::size_t spsLength_ = 0;
  std::uint8_t ppsData_[kParameterSetSize] = {};
  std::size_t ppsLength_ = 0;
  std::uint8_t metaData_[kMetaDataSize] = {};
  std::size_t metaDataSize_ = 0;
  std::vector<std::uint8_t> sendBuffer_;
  bool sendVideoHeader_ = false;
  bool sendAudioHeader_ = false;
  bool usingRTMPWrite_ = true;
  bool enableWriteFLV_ = true;
  bool stopped_ = false;
  std::string filePath_;
  std::FILE* fileHandle_ = nullptr;
  FrameRateCalculator frameRateCalculator_;
  TagObserver tagObserver_;
};
