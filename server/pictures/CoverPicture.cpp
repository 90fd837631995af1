/*
 * Turns one H.264 key frame into a JPEG, wholly in memory. The two FLV tags are checked and
 * stripped of their prefix, the frame is decoded with its configuration, and the picture is then
 * scaled and encoded. Every step reports failure through fail and returns early, while the smart
 * pointers release what libavcodec and libswscale allocated. No state outlives a call.
 */
#include "server/pictures/CoverPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace kwlserver {

namespace {

// FLV video tag bodies: frame type and codec in the first byte (AVC is 7), the AVC packet
// type in the second (0 configuration, 1 units), a 24-bit composition time, then the data.
constexpr std::size_t kAvcTagPrefix = 5;
// The codec is the low half of the tag's first byte and the frame type the high half: 0x17 is a
// key frame (1) in AVC (7).
constexpr std::uint8_t kCodecAvc = 7;
constexpr std::uint8_t kFrameKey = 1;

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own parameter. Freeing the context also frees its extradata.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Always returns false, so a bool function can fail in one statement. A null `why` is allowed.
bool fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// Decodes the one key frame with its configuration.
bool decodeKeyFrame(std::span<const std::uint8_t> config, std::span<const std::uint8_t> units, Frame& picture,
                    std::string* why) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return fail(why, "no H.264 decoder in libavcodec");
  CodecContext context(avcodec_alloc_context3(codec));
  if (!context) return fail(why, "out of memory");
  // The context takes ownership of this buffer, so it has to come from FFmpeg's allocator. The
  // zeroed padding is required because the bitstream reader may read past the end. It must be set
  // before avcodec_open2, which reads the configuration from it.
  context->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!context->extradata) return fail(why, "out of memory");
  std::memcpy(context->extradata, config.data(), config.size());
  context->extradata_size = static_cast<int>(config.size());
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return fail(why, "the AVC configuration is not usable");

  Packet packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(units.size())) < 0) return fail(why, "out of memory");
  std::memcpy(packet->data, units.data(), units.size());
  packet->flags |= AV_PKT_FLAG_KEY;
  if (avcodec_send_packet(context.get(), packet.get()) < 0) return fail(why, "the key frame does not decode");
  // Without this a decoder that holds pictures back for reordering could ask for more input
  // instead of returning the only one.
  avcodec_send_packet(context.get(), nullptr);  // no more: the decoder hands over what it holds
  picture.reset(av_frame_alloc());
  if (!picture) return fail(why, "out of memory");
  if (avcodec_receive_frame(context.get(), picture.get()) < 0) return fail(why, "the key frame gave no picture");
  // Known only after decoding. A side of exactly 8192 passes, 8193 is refused.
  if (picture->width <= 0 || picture->height <= 0 || picture->width > CoverPicture::kMaxDecodedSide ||
      picture->height > CoverPicture::kMaxDecodedSide) {
    return fail(why, "the picture's size is out of range");
  }
  return true;
}

// The picture at `width` x `height` as a JPEG through libavcodec's JPEG encoder.
std::optional<std::string> encodeJpeg(const AVFrame& picture, int width, int height, std::string* why) {
  std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(picture.width, picture.height,
                                                              static_cast<AVPixelFormat>(picture.format), width, height,
                                                              AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, nullptr, nullptr,
                                                              nullptr));
  Frame scaled(av_frame_alloc());
  if (!scale || !scaled) {
    fail(why, "the picture's format cannot be converted");
    return std::nullopt;
  }
  // Format and size must be set before av_frame_get_buffer, which works out the planes from them.
  scaled->format = AV_PIX_FMT_YUVJ420P;
  scaled->width = width;
  scaled->height = height;
  if (av_frame_get_buffer(scaled.get(), 0) < 0) {
    fail(why, "out of memory");
    return std::nullopt;
  }
  // Converts all rows in one call; the line sizes are passed along because rows may be padded
  // beyond the picture's width.
  sws_scale(scale.get(), picture.data, picture.linesize, 0, picture.height, scaled->data, scaled->linesize);

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  CodecContext context(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!context) {
    fail(why, "no JPEG encoder in libavcodec");
    return std::nullopt;
  }
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUVJ420P;
  // The encoder needs a time base to open, though it means nothing for a single picture.
  context->time_base = {1, 25};
  // Selects a fixed quality, taken from the frame's quality field set below, instead of a target
  // bit rate.
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->thread_count = 1;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) {
    fail(why, "the JPEG encoder does not open");
    return std::nullopt;
  }
  scaled->quality = FF_QP2LAMBDA * 4;  // about libjpeg's quality 80
  scaled->pts = 0;
  Packet packet(av_packet_alloc());
  if (!packet || avcodec_send_frame(context.get(), scaled.get()) < 0 ||
      avcodec_receive_packet(context.get(), packet.get()) < 0) {
    fail(why, "the picture does not encode");
    return std::nullopt;
  }
  // Copies the bytes out, as the packet frees its own on return.
  return std::string(reinterpret_cast<const char*>(packet->data), static_cast<std::size_t>(packet->size));
}

}  // namespace

std::optional<std::string> CoverPicture::jpegFromKeyFrame(std::span<const std::uint8_t> videoConfigTag,
                                                          std::span<const std::uint8_t> keyFrameTag, int maxSide,
                                                          std::string* why) {
  // The size is tested first, so reading bytes 0 and 1 is in range and at least one byte follows
  // the prefix.
  if (videoConfigTag.size() <= kAvcTagPrefix || (videoConfigTag[0] & 0x0F) != kCodecAvc || videoConfigTag[1] != 0) {
    fail(why, "not an AVC sequence header");
    return std::nullopt;
  }
  if (keyFrameTag.size() <= kAvcTagPrefix || (keyFrameTag[0] & 0x0F) != kCodecAvc || (keyFrameTag[0] >> 4) != kFrameKey ||
      keyFrameTag[1] != 1) {
    fail(why, "not an AVC key frame");
    return std::nullopt;
  }
  Frame picture;
  if (!decodeKeyFrame(videoConfigTag.subspan(kAvcTagPrefix), keyFrameTag.subspan(kAvcTagPrefix), picture, why)) {
    return std::nullopt;
  }
  const int longer = std::max(picture->width, picture->height);
  // Only ever shrinks: a smaller picture, or a `maxSide` of zero or less, keeps factor 1.
  const double factor = maxSide > 0 && longer > maxSide ? static_cast<double>(maxSide) / longer : 1.0;
  // Even sides: the JPEG's colour planes are halved.
  const int width = std::max(2, static_cast<int>(picture->width * factor) & ~1);
  // Clearing the lowest bit rounds down to even: 1000x500 with `maxSide` 250 has factor 0.25 and
  // gives 250x124, not 125. The minimum of 2 keeps a very flat picture from reaching zero: 8000x10
  // at 100 would have height 0.
  const int height = std::max(2, static_cast<int>(picture->height * factor) & ~1);
  return encodeJpeg(*picture, width, height, why);
}

}  // namespace kwlserver
