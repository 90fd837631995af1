#pragma once
// Puts the broadcaster's stream on the wire: one librtmp session in publishing mode that
// turns H.264 parameter sets, Annex-B access units and raw AAC frames into FLV tags over
// RTMP. Before the first media tag of a connection it sends onMetaData and the AVC and
// AAC sequence headers; a lost connection is reopened on the next write.
//
// Not thread-safe: the process has one instance, reached only through the publisher_*
// functions (Publisher.h), which serialise every call under one recursive mutex.
// Every operation returns 1 for done and 0 for not done. Nothing is allocated per frame.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include <librtmp/rtmp.h>

class FlvRtmpPublisher {
 public:
  static constexpr std::int32_t kBodySize = 524288;  // each packet body and staging buffer
  static constexpr std::int32_t kUrlSize = 512;
  static constexpr std::int32_t kParameterSetSize = 1024;
  static constexpr std::int32_t kChunkSize = 1000;
  // The bound of one whole connection attempt (lookup, TCP, handshake, publish), and of
  // any later read or write that stalls.
  static constexpr int kConnectTimeoutS = 10;
  static constexpr int kSocketBufferBytes = 131072;

  FlvRtmpPublisher();
  ~FlvRtmpPublisher();
  FlvRtmpPublisher(const FlvRtmpPublisher&) = delete;
  FlvRtmpPublisher& operator=(const FlvRtmpPublisher&) = delete;

  // 0 for a null, empty or over-long (512 bytes or more) URL. While connected the URL is
  // kept for the next reconnection and 0 is returned; else the result of opening.
  int connectUrl(const char* url);
  // Stores the video parameters for onMetaData and resends the headers; always 1.
  int setVideoParams(std::int32_t width, std::int32_t height, std::int32_t frameRate, std::int32_t bitRate);
  // The AAC stream the sequence header describes (AAC-LC); default 44,100 Hz mono.
  // 0 for a rate without an AAC sampling-frequency index.
  int setAudioParams(std::int32_t sampleRate, std::int32_t channels);
  // Caches SPS and PPS from 00 00 00 01 SPS 00 00 00 01 PPS while the caches are empty,
  // and keeps them as the sets of the next key frame: a key frame with new parameters,
  // which empties the caches, fills them from these.
  void setSpsPps(const std::uint8_t* data, std::int32_t length);
  int writeFrame(const std::uint8_t* data, std::int32_t length, std::int32_t isVideo, std::int32_t isKeyFrame,
                 std::uint32_t timestamp, std::int32_t width, std::int32_t height, std::int32_t bitRate,
                 std::int32_t frameRate);

  // Caches parameter sets found at the front of Annex-B input and stages the rest of the
  // access unit, each NAL unit behind a 4-byte length. Used by setSpsPps and every frame.
  void parseAnnexB(const std::uint8_t* data, std::int32_t length);

  // Views for tests and diagnostics.
  bool isConnected() const;
  std::int32_t headersSent() const { return headersSent_; }
  std::span<const std::uint8_t> cachedSps() const { return {sps_, static_cast<std::size_t>(spsLength_)}; }
  std::span<const std::uint8_t> cachedPps() const { return {pps_, static_cast<std::size_t>(ppsLength_)}; }
  std::span<const std::uint8_t> stagedPayload() const { return {nalBuffer_, static_cast<std::size_t>(nalLength_)}; }
  std::int32_t isKeyFrame() const { return isKeyFrame_; }

  // Called after every message handed to the library (type, chunk stream, time stamp,
  // body, whether the send succeeded). For tests; empty by default.
  using SendObserver = std::function<void(int type, int channel, std::uint32_t timestamp,
                                          std::span<const std::uint8_t> body, bool sent)>;
  void setSendObserver(SendObserver observer) { observer_ = std::move(observer); }
  // The bound of a connection attempt (kConnectTimeoutS by default); tests shorten it.
  void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }

 private:
  int openSession();
  int writeVideo(const std::uint8_t* data, std::int32_t length, std::int32_t isKeyFrame, std::uint32_t timestamp);
  int writeAudio(std::int32_t length, std::uint32_t timestamp);
  int sendHeaders();
  int sendPacket(RTMPPacket& packet, int type, int channel, std::uint32_t timestamp, std::uint32_t bodySize);

  RTMP* rtmp_ = nullptr;
  RTMPPacket videoPacket_{};
  RTMPPacket audioPacket_{};
  std::int32_t headersSent_ = 0;
  char url_[kUrlSize] = {};
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t frameRate_ = 0;
  std::int32_t bitRate_ = 0;
  std::int32_t audioSampleRate_ = 44100;
  std::int32_t audioChannels_ = 1;
  std::int32_t ppsLength_ = 0;
  std::int32_t spsLength_ = 0;
  std::uint8_t sps_[kParameterSetSize] = {};
  std::uint8_t pps_[kParameterSetSize] = {};
  // The sets last handed to setSpsPps since the last key frame (lengths 0: none).
  std::int32_t deliveredSpsLength_ = 0;
  std::int32_t deliveredPpsLength_ = 0;
  std::uint8_t deliveredSps_[kParameterSetSize] = {};
  std::uint8_t deliveredPps_[kParameterSetSize] = {};
  std::int32_t isKeyFrame_ = 0;
  std::uint8_t* nalBuffer_ = nullptr;
  std::int32_t nalLength_ = 0;
  std::uint8_t* audioBuffer_ = nullptr;
  bool sessionUsed_ = false;
  SendObserver observer_;
  std::chrono::milliseconds connectTimeout_{std::chrono::seconds(kConnectTimeoutS)};
};
