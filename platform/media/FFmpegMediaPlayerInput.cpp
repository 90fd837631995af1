#include "platform/media/FFmpegMediaPlayerInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdint>

#include "platform/media/FFmpegMediaPlayer.h"

namespace media {

AVFormatContext* openPlayerInput(const std::string& url, const MediaPlayerOptions& options, AVIOContext* input,
                                 int (*interrupt)(void*), void* opaque, void (*headerRead)(void*)) {
  AVFormatContext* fmt = avformat_alloc_context();
  if (!fmt) return nullptr;
  fmt->interrupt_callback.callback = interrupt;
  fmt->interrupt_callback.opaque = opaque;
  if (input) {
    fmt->pb = input;
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  AVDictionary* opts = nullptr;
  av_dict_set_int(&opts, "probesize", std::max(32, options.probeSizeBytes), 0);
  av_dict_set_int(&opts, "analyzeduration", std::int64_t(options.analyzeSeconds * 1e6), 0);
  av_dict_set_int(&opts, "rw_timeout", std::int64_t(options.networkTimeoutSeconds * 1e6), 0);
  // The packets the look at the streams reads stay queued for playing: they begin with the
  // key frame a live relay starts a viewer with, and without it the first picture waits for
  // the next group of pictures (up to its whole length).
  const int r = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (r < 0) return nullptr;  // fmt is freed by the failed open
  if (headerRead) headerRead(opaque);
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return nullptr;
  }
  return fmt;
}

AVCodecContext* openPlayerDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  ctx->pkt_timebase = stream->time_base;
  ctx->thread_count = 1;  // no frame threads: each picture leaves the decoder as soon as it is in
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

}  // namespace media
