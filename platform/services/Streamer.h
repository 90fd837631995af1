#pragma once
// Stands in for the outside streaming kit's publisher object, which only the upload speed
// test drives: it opens the destination URL when the first packet comes and sends every
// video packet to it at once as an FLV stream, through libavformat. An rtmp:// URL
// publishes to an RTMP server; an http:// URL posts the stream (chunked) to an upload
// sink, such as kwl-server's /speedtest/upload. A write returns when the packet has been
// handed to the connection, so the time writes take is the upload's real pace.
//
// Threads: one thread at a time (the speed test's global-queue worker).
#include <cstdint>
#include <memory>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace services {

// What the kit reports to its listener; the speed test passes none.
class StreamerListener {
 public:
  virtual ~StreamerListener() = default;
};

class Streamer {
 public:
  // initWithUrl:andAudioRate:rtmpTimeout:callbackListener:. The audio rate is not used (no
  // audio stream); the time-out bounds the connection and each write, in seconds.
  Streamer(std::string url, std::int32_t audioRate, float rtmpTimeoutSeconds,
           std::weak_ptr<StreamerListener> callbackListener = {});
  ~Streamer();
  Streamer(const Streamer&) = delete;
  Streamer& operator=(const Streamer&) = delete;

  // writeVideoPacket:videoCodecContext:. The codec record describes the stream (the first
  // packet opens the connection with it); the packet's times are in its time base. False
  // when the destination cannot be reached or the send fails; after a failure every later
  // write is refused.
  bool writeVideoPacket(const AVPacket* packet, const AVCodecContext* videoCodecContext);

  // Bytes of packet payload sent so far.
  std::uint64_t bytesSent() const { return bytesSent_; }

 private:
  bool open(const AVCodecContext* codec);
  void close();

  std::string url_;
  double timeoutSeconds_;
  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  bool failed_ = false;
  std::uint64_t bytesSent_ = 0;
};

}  // namespace services
