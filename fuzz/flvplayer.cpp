// The media player's opening and decoding of an HTTP-FLV stream, over bytes in memory
// through a reader that cannot seek (as a network stream) and the player's stream guard: the
// stream is probed and opened with the player's options, its best video and sound get the
// player's decoders (a video stream that shows itself only later gets one then), and every
// packet read is decoded. Whatever the bytes, the opening fails cleanly or the decoders give
// pictures within the player's stream bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "fuzz/FuzzCheck.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/media/FFmpegMediaPlayerInput.h"
#include "platform/media/StreamBounds.h"

namespace {

struct Memory {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

int readMemory(void* opaque, std::uint8_t* buffer, int capacity) {
  auto* memory = static_cast<Memory*>(opaque);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(capacity), memory->size - memory->at);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, memory->data + memory->at, n);
  memory->at += n;
  return static_cast<int>(n);
}

int neverInterrupt(void*) { return 0; }

void drain(AVCodecContext* decoder, AVFrame* frame) {
  while (avcodec_receive_frame(decoder, frame) == 0) {
    if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
      FUZZ_CHECK(frame->width > 0 && frame->height > 0);
      FUZZ_CHECK(std::int64_t(frame->width) * frame->height <= media::streambounds::kMaxCodedPixels);
    }
    av_frame_unref(frame);
  }
}

void decode(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame) {
  const int sent = avcodec_send_packet(decoder, packet);
  if (sent < 0 && sent != AVERROR(EAGAIN)) return;  // a damaged packet: the player skips it
  drain(decoder, frame);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Memory memory{data, size};
  constexpr int kBufferSize = 4096;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  AVIOContext* input = avio_alloc_context(buffer, kBufferSize, 0, &memory, &readMemory, nullptr, nullptr);
  FUZZ_CHECK(input != nullptr);
  input->seekable = 0;

  media::GuardedPlayerInput guarded(input);
  FUZZ_CHECK(guarded.context() != nullptr);
  AVFormatContext* fmt =
      media::openPlayerInput("", media::MediaPlayerOptions::defaults(), guarded.context(), &neverInterrupt, nullptr);
  if (fmt) {
    int videoIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* video = videoIndex >= 0 ? media::openPlayerDecoder(fmt->streams[videoIndex]) : nullptr;
    AVCodecContext* audio = audioIndex >= 0 ? media::openPlayerDecoder(fmt->streams[audioIndex]) : nullptr;
    if (!video) videoIndex = -1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (int packets = 0; packets < 4000 && av_read_frame(fmt, packet) >= 0; ++packets) {
      const int index = packet->stream_index;
      FUZZ_CHECK(index >= 0 && static_cast<unsigned>(index) < fmt->nb_streams);
      if (videoIndex < 0 && fmt->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          (video = media::openPlayerDecoder(fmt->streams[index]))) {
        videoIndex = index;
      }
      if (index == videoIndex) decode(video, packet, frame);
      if (audio && index == audioIndex) decode(audio, packet, frame);
      av_packet_unref(packet);
    }
    if (video) decode(video, nullptr, frame);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&fmt);
  }
  // A custom reader stays the caller's to free, with whatever buffer it holds now.
  av_freep(&input->buffer);
  avio_context_free(&input);
  return 0;
}
