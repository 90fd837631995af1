/*
 * Sends encoded video packets to a URL as a live FLV stream. The first writeVideoPacket() calls
 * open(), which builds format_ and stream_, and later calls reuse them. An open or send error sets
 * failed_, which refuses later writes and makes close() skip the trailer. close() frees whatever
 * open() got as far as building.
 */
#include "platform/services/Streamer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "platform/foundation/Log.h"

namespace services {

namespace {
constexpr const char* kLog = "Streamer";

std::string avText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// The scheme of a URL, for log lines that must not carry the rest (a stream key).
std::string schemeOf(const std::string& url) {
  const auto end = url.find("://");
  return end == std::string::npos ? std::string("?") : url.substr(0, end);
}
}  // namespace

// A time-out of zero or less becomes 5 seconds.
Streamer::Streamer(std::string url, std::int32_t /*audioRate*/, float rtmpTimeoutSeconds,
                   std::weak_ptr<StreamerListener> /*callbackListener*/)
    : url_(std::move(url)), timeoutSeconds_(rtmpTimeoutSeconds > 0 ? rtmpTimeoutSeconds : 5.0) {}

Streamer::~Streamer() { close(); }

bool Streamer::open(const AVCodecContext* codec) {
  if (avformat_alloc_output_context2(&format_, nullptr, "flv", nullptr) < 0 || !format_) {
    foundation::logError(kLog, "cannot make the FLV muxer");
    return false;
  }
  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec) < 0) return false;
  stream_->time_base = codec->time_base;
  AVDictionary* options = nullptr;
  // The option is in microseconds: 5 seconds becomes "5000000".
  const auto timeoutUs = std::to_string(static_cast<std::int64_t>(timeoutSeconds_ * 1e6));
  av_dict_set(&options, "rw_timeout", timeoutUs.c_str(), 0);
  // HTTP's own connection bound ("timeout" would make the RTMP client listen instead).
  if (url_.rfind("http", 0) == 0) av_dict_set(&options, "timeout", timeoutUs.c_str(), 0);
  const int err = avio_open2(&format_->pb, url_.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
  // avio_open2 leaves unused options in the dictionary, so it is freed before the error check, on
  // both outcomes.
  av_dict_free(&options);
  if (err < 0) {
    foundation::logWarning(kLog, "cannot reach the " + schemeOf(url_) + " destination: " + avText(err));
    return false;
  }
  if (const int e = avformat_write_header(format_, nullptr); e < 0) {
    foundation::logWarning(kLog, "cannot start the stream: " + avText(e));
    return false;
  }
  return true;
}

void Streamer::close() {
  if (!format_) return;
  // A trailer needs a header before it; after a failed open() there may be none, and failed_ is
  // then set.
  if (format_->pb && !failed_ && stream_) av_write_trailer(format_);
  if (format_->pb) avio_closep(&format_->pb);
  avformat_free_context(format_);
  format_ = nullptr;
  stream_ = nullptr;
}

bool Streamer::writeVideoPacket(const AVPacket* packet, const AVCodecContext* videoCodecContext) {
  if (failed_ || !packet || !videoCodecContext || packet->size <= 0) return false;
  if (!format_ && !open(videoCodecContext)) {
    failed_ = true;
    return false;
  }
  AVPacket* copy = av_packet_clone(packet);
  if (!copy) return false;
  // Writing the header can change the stream's time base (FLV counts milliseconds), so times are
  // converted to the current one: 3 at 1/30 s becomes 100. The changes go to the clone, leaving
  // the caller's packet as it was.
  av_packet_rescale_ts(copy, videoCodecContext->time_base, stream_->time_base);
  copy->stream_index = stream_->index;
  const int size = copy->size;
  int err = av_write_frame(format_, copy);
  if (err >= 0) {
    // avio_flush returns nothing, so a failure while pushing the buffered bytes out is read from
    // pb->error.
    avio_flush(format_->pb);
    err = format_->pb->error;
  }
  av_packet_free(&copy);
  if (err < 0) {
    foundation::logWarning(kLog, "send failed: " + avText(err));
    failed_ = true;
    return false;
  }
  bytesSent_ += static_cast<std::uint64_t>(size);
  return true;
}

}  // namespace services
