/*
 * Muxes encoded packets into FLV and sends them to a URL through FFmpeg. initWithUrl opens the
 * output, the first writePacket or writeRTPacket creates the streams and the header, and packets
 * then go through write. closeStreamer, which the destructor also runs, ends the stream and frees
 * the context. Two flags steer this: headers_ says the header was attempted, headerWritten_ that
 * it succeeded, and write refuses packets without the second.
 */
#include "streaming/publisher/RtmpStreamer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/foundation/Log.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/publisher/StreamerException.h"

namespace {
constexpr const char* kLog = "RtmpStreamer";
constexpr unsigned kTagAvc = 7;
constexpr unsigned kTagAac = 10;
}  // namespace

std::unique_ptr<RtmpStreamer> RtmpStreamer::initWithUrl(const std::string& url, std::int32_t, float,
                                                         std::weak_ptr<StreamingCallbackListener> callbackListener) {
  std::unique_ptr<RtmpStreamer> s(new RtmpStreamer());
  s->streamingStateDelegate_ = std::move(callbackListener);
  // FFmpeg 5 registers its formats itself (av_register_all is gone); the network layer
  // still wants its initialisation.
  avformat_network_init();
  // 1,023 bytes pass and 1,024 are refused, before any context is allocated.
  if (url.empty() || url.size() >= kNameSize) {
    foundation::logError(kLog, "push URL refused: empty or longer than 1023 bytes");
    return nullptr;
  }
  s->cname_ = url;
  if (avformat_alloc_output_context2(&s->rtmpStreamerContext_, nullptr, "flv", s->cname_.c_str()) < 0 ||
      !s->rtmpStreamerContext_) {
    foundation::logError(kLog, "cannot make an FLV output");
    return nullptr;
  }
  if (avio_open(&s->rtmpStreamerContext_->pb, s->cname_.c_str(), AVIO_FLAG_WRITE) < 0) {
    foundation::logError(kLog, "cannot open the push URL for writing");
    return nullptr;  // the destructor frees the context
  }
  return s;
}

RtmpStreamer::~RtmpStreamer() { closeStreamer(); }

void RtmpStreamer::writeHeaders(AVCodecContext* audioCodecContext, AVCodecContext* videoCodecContext) {
  // It throws, so the checks below need no return after calling it.
  const auto fail = [] {
    throw StreamerException("write header error", "write head error avformat_write_header");
  };
  if (!rtmpStreamerContext_ || !audioCodecContext || !videoCodecContext) fail();
  // Streams are added once, since a repeated call must not add a second pair. The order of
  // creation sets the indexes: video 0, audio 1.
  if (!videoStream_) {
    videoStream_ = avformat_new_stream(rtmpStreamerContext_, nullptr);
    audioStream_ = avformat_new_stream(rtmpStreamerContext_, nullptr);
  }
  if (!videoStream_ || !audioStream_) fail();
  // FFmpeg 5 streams carry no codec context (stream->codec is gone): the records are
  // copied into the streams' codec parameters, and the decoder configurations travel as
  // their extradata, which is what the global-header flag asked for.
  if (avcodec_parameters_from_context(audioStream_->codecpar, audioCodecContext) < 0 ||
      avcodec_parameters_from_context(videoStream_->codecpar, videoCodecContext) < 0) {
    fail();
  }
  // The tags and the sample rate replace values that the copy above has just filled in, so they
  // have to come after it.
  audioStream_->codecpar->codec_tag = kTagAac;
  videoStream_->codecpar->codec_tag = kTagAvc;
  audioStream_->codecpar->sample_rate = 44100;
  videoStream_->time_base = AVRational{1, 1000};
  av_dump_format(rtmpStreamerContext_, 0, cname_.c_str(), 1);
  if (avformat_write_header(rtmpStreamerContext_, nullptr) < 0) fail();
  // Set only once the header is out: write and the trailer both depend on it.
  headerWritten_ = true;
}

bool RtmpStreamer::write(const AVPacket* packet, int streamIndex) {
  if (!rtmpStreamerContext_ || !headerWritten_ || streamIndex < 0 ||
      static_cast<unsigned>(streamIndex) >= rtmpStreamerContext_->nb_streams) {
    return false;
  }
  // The caller's packet is const and must keep its stream index, so the index is changed on a
  // second reference. av_packet_free accepts a null packet, so one branch covers both failures.
  AVPacket* copy = av_packet_alloc();
  if (!copy || av_packet_ref(copy, packet) < 0) {
    av_packet_free(&copy);
    return false;
  }
  copy->stream_index = streamIndex;
  // av_write_frame does no interleaving and leaves ownership here: packets go out in the order of
  // the calls, and the reference still has to be freed.
  const int result = av_write_frame(rtmpStreamerContext_, copy);
  av_packet_free(&copy);
  return result >= 0;
}

bool RtmpStreamer::writeRTPacket(const RT_AVPachet* packet, AVCodecContext* audioCodecContext,
                                 AVCodecContext* videoCodecContext) {
  if (!headers_) {
    headers_ = true;
    writeHeaders(audioCodecContext, videoCodecContext);
  }
  if (!packet || !packet->packet() || !packet->data() || packet->size() <= 0) return true;
  return write(packet->packet(), packet->isVideo() ? videoStream_->index : audioStream_->index);
}

bool RtmpStreamer::writePacket(const AVPacket* packet, AVCodecContext* audioCodecContext,
                               AVCodecContext* videoCodecContext) {
  if (!headers_) {
    // Set before the call because writeHeaders can throw: the header is attempted once, and after
    // a failure later packets with data get false from write.
    headers_ = true;
    writeHeaders(audioCodecContext, videoCodecContext);
  }
  if (!packet || !packet->data || packet->size <= 0) return true;
  return write(packet, packet->stream_index);
}

// The trailer needs the I/O context still open, and that pointer lives inside the format context,
// so the order is trailer, close, free. The trailer is skipped when no header went out. Clearing
// the pointer makes a second call return at once.
void RtmpStreamer::closeStreamer() {
  if (!rtmpStreamerContext_) return;
  if (headerWritten_) av_write_trailer(rtmpStreamerContext_);
  avio_closep(&rtmpStreamerContext_->pb);
  avformat_free_context(rtmpStreamerContext_);
  rtmpStreamerContext_ = nullptr;
  videoStream_ = nullptr;
  audioStream_ = nullptr;
  headerWritten_ = false;
}
