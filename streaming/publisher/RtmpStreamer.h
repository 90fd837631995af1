#pragma once
// Publishes through FFmpeg's FLV muxer and its RTMP output instead of librtmp: a thin
// wrapper over one output format context. Nothing in the program creates one; it is an
// alternative to the process-wide publisher (Publisher.h).
//
// Packet times are in milliseconds (the FLV muxer's time base); video goes to stream 0,
// audio to stream 1.
//
// Threads: any, one call at a time.
#include <cstdint>
#include <memory>
#include <string>

class RT_AVPachet;
class StreamingCallbackListener;
struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

class RtmpStreamer {
 public:
  // Size of the copy of the URL; a URL of this length or longer is refused.
  static constexpr std::size_t kNameSize = 1024;

  // initWithUrl:andAudioRate:rtmpTimeout:callbackListener:. Allocates an FLV output for
  // the URL and opens it for writing; nullptr when either fails (or the URL is too long).
  // The audio rate and the time-out are not used; the listener is kept and not called.
  static std::unique_ptr<RtmpStreamer> initWithUrl(const std::string& url, std::int32_t audioRate, float rtmpTimeout,
                                                   std::weak_ptr<StreamingCallbackListener> callbackListener);
  ~RtmpStreamer();
  RtmpStreamer(const RtmpStreamer&) = delete;
  RtmpStreamer& operator=(const RtmpStreamer&) = delete;

  // Creates the video stream, then the audio stream, from the codec records (AVC tag 7,
  // AAC tag 10, audio at 44100 Hz, video time base 1/1000) and writes the container
  // header. Throws StreamerException "write header error" ("write head error
  // avformat_write_header") when the header cannot be written or a record is missing.
  void writeHeaders(AVCodecContext* audioCodecContext, AVCodecContext* videoCodecContext);
  // The first call writes the headers; then a packet with data is written to the stream
  // of its kind. A packet without data is skipped with true. False when the write fails.
  bool writeRTPacket(const RT_AVPachet* packet, AVCodecContext* audioCodecContext,
                     AVCodecContext* videoCodecContext);
  // The same for a bare packet, written to the stream its stream_index names.
  bool writePacket(const AVPacket* packet, AVCodecContext* audioCodecContext, AVCodecContext* videoCodecContext);
  // Writes the trailer (after a header) and frees the context. Safe to call twice.
  void closeStreamer();

  bool headers() const { return headers_; }
  const std::string& cname() const { return cname_; }

 private:
  RtmpStreamer() = default;
  bool write(const AVPacket* packet, int streamIndex);

  AVFormatContext* rtmpStreamerContext_ = nullptr;
  std::string cname_;
  bool headers_ = false;
  bool headerWritten_ = false;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  std::weak_ptr<StreamingCallbackListener> streamingStateDelegate_;
};
