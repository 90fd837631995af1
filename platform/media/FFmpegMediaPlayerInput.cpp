#include "platform/media/FFmpegMediaPlayerInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/media/StreamBounds.h"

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
  // The look at the streams decodes pictures too: its decoders keep the player's bounds.
  std::vector<AVDictionary*> streamOptions(fmt->nb_streams, nullptr);
  for (AVDictionary*& o : streamOptions) {
    av_dict_set_int(&o, "max_pixels", streambounds::kMaxCodedPixels, 0);
    av_dict_set_int(&o, "threads", 1, 0);
  }
  const int found = avformat_find_stream_info(fmt, streamOptions.empty() ? nullptr : streamOptions.data());
  for (AVDictionary*& o : streamOptions) av_dict_free(&o);
  if (found < 0) {
    avformat_close_input(&fmt);
    return nullptr;
  }
  return fmt;
}

namespace {

// Why the stream's parameters are beyond the player's bounds; empty when they are not.
std::string outsideBounds(const AVCodecParameters& par) {
  using namespace streambounds;
  const std::span<const std::uint8_t> extradata(par.extradata, par.extradata ? std::size_t(par.extradata_size) : 0);
  if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
    if (par.codec_id != AV_CODEC_ID_H264) return std::string("video codec ") + avcodec_get_name(par.codec_id) + " is not H.264";
    if (par.width > kMaxCodedWidth || par.height > kMaxCodedHeight ||
        std::int64_t(par.width) * par.height > kMaxCodedPixels) {
      return "a picture of " + std::to_string(par.width) + "x" + std::to_string(par.height) + " is over 1920x1088";
    }
    return checkAvcDecoderConfiguration(extradata);
  }
  if (par.codec_type == AVMEDIA_TYPE_AUDIO && par.codec_id != AV_CODEC_ID_AAC) {
    return std::string("audio codec ") + avcodec_get_name(par.codec_id) + " is not AAC";
  }
  if (par.codec_type == AVMEDIA_TYPE_AUDIO) {
    if (par.sample_rate > kMaxAacSampleRate || par.ch_layout.nb_channels > kMaxAacChannels) {
      return "AAC of " + std::to_string(par.sample_rate) + " Hz and " + std::to_string(par.ch_layout.nb_channels) +
             " channels is over 48 kHz stereo";
    }
    if (!extradata.empty()) return checkAacAudioSpecificConfig(extradata);
  }
  return {};
}

}  // namespace

AVCodecContext* openPlayerDecoder(const AVStream* stream, std::string* refusal) {
  if (std::string why = outsideBounds(*stream->codecpar); !why.empty()) {
    if (refusal) *refusal = std::move(why);
    return nullptr;
  }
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
  // Whatever SPS comes later in the stream, the decoder allocates no larger picture.
  ctx->max_pixels = streambounds::kMaxCodedPixels;
  if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  return ctx;
}

// ---- the stream's guard ----

namespace {

constexpr std::size_t kMaxHeaderOffset = 1024;
// While looking for the framing again, a tag is believed only up to this size.
constexpr std::uint32_t kMaxResyncTagBytes = 1 << 20;
constexpr int kMaxStreamMetadataEntries = 4 * streambounds::kMaxMetadataEntries;
constexpr int kMaxAmfDepth = 16;  // as deep as the demuxer reads
// A picture is a few NAL units (an encoder's slices, SEI, parameter sets); the decoder keeps
// a record of every one while it splits a packet, so millions of tiny ones in a large
// packet cost it hundreds of MB and seconds of a core. Such a packet is dropped.
constexpr int kMaxNalUnitsPerPicture = 1024;
constexpr std::uint8_t kTagAudio = 8, kTagVideo = 9, kTagScript = 18;

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }
std::uint32_t be24(const std::uint8_t* p) { return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]; }
std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | be24(p + 1); }

void putBe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// Steps over one AMF0 value at `at`; false when it runs past the data, nests deeper than
// the demuxer reads or is of a type it does not read. Members of the outermost container
// are counted in `entries`.
bool skipAmfValue(std::span<const std::uint8_t> d, std::size_t& at, int depth, int& entries) {
  if (depth > kMaxAmfDepth || at >= d.size()) return false;
  const std::uint8_t type = d[at++];
  const auto need = [&](std::size_t n) { return d.size() - at >= n; };
  const auto members = [&]() {  // key/value pairs up to an empty key and the end marker
    while (true) {
      if (!need(2)) return false;
      const std::size_t keyLength = be16(&d[at]);
      at += 2;
      if (keyLength == 0) {
        if (!need(1) || d[at] != 9) return false;
        ++at;
        return true;
      }
      if (!need(keyLength)) return false;
      at += keyLength;
      if (depth == 0) ++entries;
      if (!skipAmfValue(d, at, depth + 1, entries)) return false;
    }
  };
  switch (type) {
    case 0: if (!need(8)) return false; at += 8; return true;  // number
    case 1: if (!need(1)) return false; at += 1; return true;  // boolean
    case 2: {                                                  // string
      if (!need(2)) return false;
      const std::size_t n = be16(&d[at]);
      at += 2;
      if (!need(n)) return false;
      at += n;
      return true;
    }
    case 3: return members();                               // object
    case 5: case 6: case 0x0d: return true;                 // null, undefined, unsupported
    case 8: if (!need(4)) return false; at += 4; return members();  // ECMA array
    case 0x0a: {                                            // strict array
      if (!need(4)) return false;
      const std::uint32_t count = be32(&d[at]);
      at += 4;
      if (count > d.size() - at) return false;  // each value is a byte at least
      for (std::uint32_t i = 0; i < count; ++i) {
        if (depth == 0) ++entries;
        if (!skipAmfValue(d, at, depth + 1, entries)) return false;
      }
      return true;
    }
    case 0x0b: if (!need(10)) return false; at += 10; return true;  // date
    case 0x0c: {                                                     // long string
      if (!need(4)) return false;
      const std::uint32_t n = be32(&d[at]);
      at += 4;
      if (!need(n)) return false;
      at += n;
      return true;
    }
    default: return false;
  }
}

}  // namespace

namespace {

// Where the decoder ends a NAL unit it was given by its length: at 00 00 01 inside it, or
// once past an emulation prevention byte (00 00 03) at 00 00 01 or 00 00 02; the unit's
// length when neither comes.
std::size_t decoderNalEnd(std::span<const std::uint8_t> nal) {
  const std::size_t n = nal.size();
  std::size_t i = 0;
  while (i + 2 < n && !(nal[i] == 0 && nal[i + 1] == 0 && (nal[i + 2] == 1 || nal[i + 2] == 3))) ++i;
  if (i + 2 >= n) return n;
  if (nal[i + 2] == 1) return i;
  while (i + 2 < n) {
    if (nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] != 0) {
      if (nal[i + 2] != 3) return i;
      i += 3;
      continue;
    }
    ++i;
  }
  return n;
}

std::string changedFraming(int from, int to) {
  const auto name = [](int framing) {
    return framing == 0 ? std::string("start codes") : std::to_string(framing) + "-byte lengths";
  };
  return "an H.264 configuration that changes the NAL unit framing from " + name(from) + " to " + name(to);
}

}  // namespace

bool FlvStreamGuard::feed(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  if (refused()) return false;
  if (at_ > 0 && at_ * 2 >= buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(at_));
    at_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  while (step(out)) {
  }
  if (refused()) {
    buffer_.clear();
    buffer_.shrink_to_fit();
    at_ = 0;
  }
  return !refused();
}

bool FlvStreamGuard::step(std::vector<std::uint8_t>& out) {
  if (refused()) return false;
  const std::size_t have = buffer_.size() - at_;
  const std::uint8_t* p = buffer_.data() + at_;
  switch (step_) {
    case Step::Header: {
      if (have < 9) return false;
      if (p[0] != 'F' || p[1] != 'L' || p[2] != 'V') {
        refusal_ = "the stream is not FLV";
        return false;
      }
      const std::uint32_t offset = be32(p + 5);
      if (offset < 9 || offset > kMaxHeaderOffset) {
        refusal_ = "an FLV header that does not hold together";
        return false;
      }
      const std::uint8_t header[13] = {'F', 'L', 'V', 1, p[4], 0, 0, 0, 9, 0, 0, 0, 0};
      out.insert(out.end(), std::begin(header), std::end(header));
      at_ += 9;
      skip_ = offset - 9 + 4;  // the rest of the header and the first tag's "previous size"
      step_ = Step::Skip;
      return true;
    }
    case Step::Skip: {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(skip_, have));
      at_ += n;
      skip_ -= n;
      if (skip_ > 0) return false;
      step_ = Step::Tag;
      return true;
    }
    case Step::Tag: {
      if (have < 11) return false;
      const std::uint8_t type = p[0] & 0x1f;
      const std::uint32_t size = be24(p + 1);
      if (type == kTagScript && size > streambounds::kMaxScriptTagBytes) {
        ++scriptTagsDropped_;
        at_ += 11;
        skip_ = std::uint64_t(size) + 4;
        step_ = Step::Skip;
        return true;
      }
      if (have < 11 + std::size_t(size) + 4) return false;
      const std::uint32_t trailer = be32(p + 11 + size);
      if (trailer != size + 11 && trailer != size + 10 && (trailer != size || size == 0)) {
        // Damaged bytes: this is no tag. Look for the next one from the byte after.
        ++at_;
        step_ = Step::Resync;
        return true;
      }
      pass(std::span<const std::uint8_t>(p, 11 + std::size_t(size)), out);
      at_ += 11 + std::size_t(size) + 4;
      return true;
    }
    case Step::Resync: {
      while (true) {
        const std::size_t left = buffer_.size() - at_;
        const std::uint8_t* c = buffer_.data() + at_;
        if (left < 11) return false;
        const std::uint32_t size = be24(c + 1);
        const bool plausible = (c[0] == kTagAudio || c[0] == kTagVideo || c[0] == kTagScript) && c[8] == 0 &&
                               c[9] == 0 && c[10] == 0 && size > 0 && size <= kMaxResyncTagBytes;
        if (plausible) {
          if (left < 11 + std::size_t(size) + 4) return false;
          if (be32(c + 11 + size) == size + 11) {
            step_ = Step::Tag;
            return true;
          }
        }
        ++at_;
      }
    }
  }
  return false;
}

void FlvStreamGuard::pass(std::span<const std::uint8_t> tag, std::vector<std::uint8_t>& out) {
  const auto header = tag.first(11);
  const auto payload = tag.subspan(11);
  if (payload.empty()) return;  // nothing in it
  bool keep = true;
  std::string refusal;
  switch (header[0] & 0x1f) {
    case kTagScript:
      keep = scriptTagFits(payload);
      if (!keep) ++scriptTagsDropped_;
      break;
    case kTagVideo: refusal = checkVideo(payload, keep); break;
    case kTagAudio: refusal = checkAudio(payload, keep); break;
    default: keep = false; break;  // a kind of tag the demuxer skips
  }
  if (!refusal.empty()) {
    refusal_ = std::move(refusal);
    return;
  }
  if (keep) passTag(header, payload, out);
}

void FlvStreamGuard::passTag(std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload,
                             std::vector<std::uint8_t>& out) {
  out.push_back(header[0] & 0x1f);
  putBe(out, std::uint32_t(payload.size()), 3);
  out.insert(out.end(), header.begin() + 4, header.begin() + 8);  // the time stamp
  putBe(out, 0, 3);
  out.insert(out.end(), payload.begin(), payload.end());
  putBe(out, std::uint32_t(payload.size() + 11), 4);
}

bool FlvStreamGuard::scriptTagFits(std::span<const std::uint8_t> payload) {
  std::size_t at = 0;
  int entries = 0;
  // The demuxer reads a name and the one value after it.
  if (payload[0] != 2 || !skipAmfValue(payload, at, 0, entries) || !skipAmfValue(payload, at, 0, entries)) {
    return false;
  }
  if (entries > streambounds::kMaxMetadataEntries || metadataEntries_ + entries > kMaxStreamMetadataEntries) {
    return false;
  }
  metadataEntries_ += entries;
  return true;
}

std::string FlvStreamGuard::checkVideo(std::span<const std::uint8_t> payload, bool& keep) {
  const int frameType = payload[0] >> 4;
  const int codec = payload[0] & 0x0f;
  if (frameType == 5) {  // a command, not a picture: the demuxer skips it
    keep = false;
    return {};
  }
  if (codec != 7) return "video codec " + std::to_string(codec) + " is not H.264";
  if (payload.size() < 5) {  // no room for the packet type and time offset the demuxer reads
    keep = false;
    return {};
  }
  const auto body = payload.subspan(5);
  switch (payload[1]) {
    case 0: {  // the decoder configuration, first or changed
      if (body.empty()) {
        keep = false;
        return {};
      }
      if (std::string refusal = checkAvcDecoderConfiguration(body); !refusal.empty()) return refusal;
      const int framing = body[0] == 1 && body.size() >= 5 ? (body[4] & 3) + 1 : 0;
      // The decoder does not take every change of framing (a record after start codes is not
      // read at all, nor a record one of whose parameter sets it cannot read): NAL units the
      // guard would find by one framing could be other units, an SPS among them, by the other.
      if (avcConfigured_ && framing != nalLengthSize_) return changedFraming(nalLengthSize_, framing);
      avcConfigured_ = true;
      nalLengthSize_ = framing;
      return {};
    }
    case 1: break;
    case 2: return {};  // the end of the sequence
    default: keep = false; return {};
  }
  if (!avcConfigured_) {  // pictures before their configuration cannot be decoded
    keep = false;
    return {};
  }
  // A packet that looks like a configuration record is taken for one by the decoder: every
  // SPS-like entry in it is checked, and a whole record changes the NAL length size.
  if (nalLengthSize_ != 0 && !startCodesDespiteLengths_ && body.size() >= 9 && body[0] == 1 && body[2] == 0 && (body[4] & 0xfc) == 0xfc) {
    bool whole = true;
    std::size_t at = 5;
    for (int list = 0; list < 2 && whole; ++list) {
      if (at >= body.size()) {
        whole = false;
        break;
      }
      int count = list == 0 ? (body[at] & 0x1f) : body[at];
      ++at;
      if (count == 0) whole = false;
      while (count-- > 0) {
        if (at + 2 > body.size()) {
          whole = false;
          break;
        }
        const std::size_t length = be16(&body[at]);
        if (at + 2 + length > body.size() || length == 0) {
          whole = false;
          break;
        }
        const auto nal = body.subspan(at + 2, length);
        if ((nal[0] & 0x9f) != (list == 0 ? 7 : 8)) whole = false;
        if ((nal[0] & 0x1f) == 7) {
          if (std::string refusal = checkAvcSps(nal); !refusal.empty()) return refusal;
        }
        at += 2 + length;
      }
    }
    if (whole) {
      if ((body[4] & 3) + 1 != nalLengthSize_) return changedFraming(nalLengthSize_, (body[4] & 3) + 1);
      return {};
    }
  }
  std::string refusal;
  int units = 0;
  const auto check = [&](std::span<const std::uint8_t> nal) {
    if (++units > kMaxNalUnitsPerPicture) {
      keep = false;
      return false;
    }
    if ((nal[0] & 0x1f) == 7) refusal = checkAvcSps(nal);
    return refusal.empty();
  };
  if (nalLengthSize_ == 4) {
    // The decoder guesses the framing of 4-byte lengths again from each packet, and keeps
    // its guess for the packets after: one that begins with a start code and no length it
    // could hold after the first unit is split by start codes, and so is every one after it
    // until one begins with a length that fits.
    const std::uint32_t first = body.size() > 3 ? be32(body.data()) : 0;
    if (body.size() > 8 && first == 1 && be32(body.data() + 5) > body.size()) {
      startCodesDespiteLengths_ = true;
    } else if (body.size() > 3 && first > 1 && first <= body.size()) {
      startCodesDespiteLengths_ = false;
    }
  }
  if (nalLengthSize_ == 0 || startCodesDespiteLengths_) {
    // Start codes: every NAL unit after one.
    std::size_t i = 0;
    while (i + 3 <= body.size() && refusal.empty()) {
      if (body[i] == 0 && body[i + 1] == 0 && body[i + 2] == 1) {
        std::size_t end = i + 3;
        while (end + 3 <= body.size() && !(body[end] == 0 && body[end + 1] == 0 && body[end + 2] == 1)) ++end;
        if (end + 3 > body.size()) end = body.size();
        if (end > i + 3 && !check(body.subspan(i + 3, end - i - 3))) break;
        i = end;
      } else {
        ++i;
      }
    }
    return refusal;
  }
  std::size_t at = 0;
  while (at + std::size_t(nalLengthSize_) <= body.size()) {
    std::size_t length = 0;
    for (int k = 0; k < nalLengthSize_; ++k) length = length << 8 | body[at + std::size_t(k)];
    at += std::size_t(nalLengthSize_);
    if (length == 0 || length > body.size() - at) break;  // the decoder stops at a broken length too
    // The decoder ends a unit at a start code inside it and reads the next length from there.
    const std::size_t end = decoderNalEnd(body.subspan(at, length));
    if (end > 0 && !check(body.subspan(at, end))) return refusal;
    at += end;
  }
  return {};
}

std::string FlvStreamGuard::checkAudio(std::span<const std::uint8_t> payload, bool& keep) {
  // Only AAC: the other sound formats FLV names cost what their packets' sizes say (a 16 MB
  // Nellymoser packet took 3 GB in the decoder and the resampler).
  if (payload[0] >> 4 != 10) return "audio codec " + std::to_string(payload[0] >> 4) + " is not AAC";
  if (payload.size() < 2) {
    keep = false;
    return {};
  }
  if (payload[1] == 0) return checkAacAudioSpecificConfig(payload.subspan(2));
  // A frame that begins with an ADTS sync word is read by the decoder as an ADTS frame, whose
  // header sets the sample rate and channels over the configuration's (a stream configured
  // as 44.1 kHz stereo played 96 kHz 7.1 from its second second on).
  const auto frame = payload.subspan(2);
  if (frame.size() >= 2 && frame[0] == 0xff && (frame[1] & 0xf0) == 0xf0) {
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
    if (frame.size() < 7) {
      keep = false;
      return {};
    }
    const int rateIndex = (frame[2] >> 2) & 0x0f;
    const int channels = (frame[2] & 1) << 2 | frame[3] >> 6;
    const int rate = rateIndex < int(std::size(kRates)) ? kRates[rateIndex] : 0;
    if (rate == 0 || rate > streambounds::kMaxAacSampleRate || channels < streambounds::kMinAacChannels ||
        channels > streambounds::kMaxAacChannels) {
      return "an AAC frame whose ADTS header says " + std::to_string(rate) + " Hz and channel configuration " +
             std::to_string(channels) + ", beyond 48 kHz mono or stereo";
    }
  }
  return {};
}

GuardedPlayerInput::GuardedPlayerInput(AVIOContext* source) : source_(source) {
  constexpr int kBufferBytes = 32 * 1024;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
  if (!buffer) return;
  context_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &GuardedPlayerInput::readPacket, nullptr, nullptr);
  if (!context_) {
    av_free(buffer);
    return;
  }
  context_->seekable = 0;
}

GuardedPlayerInput::~GuardedPlayerInput() {
  if (context_) {
    av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
}

std::int64_t GuardedPlayerInput::bytesRead() const { return source_ ? source_->bytes_read : 0; }

int GuardedPlayerInput::readPacket(void* opaque, std::uint8_t* buffer, int size) {
  return static_cast<GuardedPlayerInput*>(opaque)->read(buffer, size);
}

int GuardedPlayerInput::read(std::uint8_t* buffer, int size) {
  if (size <= 0) return AVERROR(EINVAL);
  while (readyAt_ >= ready_.size()) {
    ready_.clear();
    readyAt_ = 0;
    if (guard_.refused()) return AVERROR_INVALIDDATA;
    if (sourceEnd_ != 0) return sourceEnd_;
    std::array<std::uint8_t, 16 * 1024> chunk;
    const int n = avio_read_partial(source_, chunk.data(), int(chunk.size()));
    if (n > 0) {
      guard_.feed(std::span<const std::uint8_t>(chunk.data(), std::size_t(n)), ready_);
    } else {
      sourceEnd_ = n == 0 ? AVERROR_EOF : n;
    }
  }
  const std::size_t n = std::min(ready_.size() - readyAt_, std::size_t(size));
  std::memcpy(buffer, ready_.data() + readyAt_, n);
  readyAt_ += n;
  return int(n);
}

AVIOContext* openPlayerSource(const std::string& url, const MediaPlayerOptions& options, int (*interrupt)(void*),
                              void* opaque) {
  AVDictionary* opts = nullptr;
  av_dict_set_int(&opts, "rw_timeout", std::int64_t(options.networkTimeoutSeconds * 1e6), 0);
  const AVIOInterruptCB callback{interrupt, opaque};
  AVIOContext* source = nullptr;
  const int r = avio_open2(&source, url.c_str(), AVIO_FLAG_READ, &callback, &opts);
  av_dict_free(&opts);
  if (r < 0) return nullptr;
  return source;
}

}  // namespace media
