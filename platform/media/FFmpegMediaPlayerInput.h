#pragma once
// How the media player opens a stream and its decoders, apart from its threads: the
// reader thread of FFmpegMediaPlayer calls these, and so can anything that must take the
// same path over bytes from elsewhere (an AVIOContext over memory). Any thread; each
// context belongs to its caller.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVStream;

namespace media {

struct MediaPlayerOptions;

// Opens `url`, or with `input` the bytes that reader gives (the context then keeps `input`
// but does not own it), with the player's probe size, analysis time and network time-out,
// and reads the streams' parameters; the packets read for that stay queued for
// av_read_frame. `interrupt` (with `opaque`) may break off waits; `headerRead` (with
// `opaque`), when given, runs once the stream's header is read, before the look at the
// streams. Null on any failure, with nothing left open.
AVFormatContext* openPlayerInput(const std::string& url, const MediaPlayerOptions& options, AVIOContext* input,
                                 int (*interrupt)(void*), void* opaque, void (*headerRead)(void*) = nullptr);

// A decoder for `stream` that hands each picture out as soon as it is in; null when the
// stream's codec has none or it does not open, or when the stream is beyond the player's
// stream bounds (its size, or its configuration: StreamBounds.h). The decoder itself
// refuses a picture of more pixels than the bounds allow, whatever a later SPS claims.
// `refusal`, when given, says why a stream beyond the bounds got none.
AVCodecContext* openPlayerDecoder(const AVStream* stream, std::string* refusal = nullptr);

// The FLV stream as the demuxer is given it: read off the wire tag by tag and passed on
// only within the player's stream bounds (StreamBounds.h), so that nothing beyond them
// reaches a decoder or the demuxer's metadata.
// - Every AVC and AAC configuration (the first and any later change, and a packet the
//   H.264 decoder would take for one), and every SPS among a packet's NAL units, is checked
//   before the demuxer sees it; a stream beyond the bounds, or with video other than H.264
//   or sound other than AAC, is refused: nothing more is passed on and refusal() says why.
//   So is a later configuration that frames NAL units otherwise than the first (start codes
//   or lengths of another size): the decoder may go on splitting packets the first way. A
//   packet is split as the decoder splits it, which with 4-byte lengths is by start codes
//   from a packet that begins with one and has no length after its first unit, and with
//   lengths ends a unit at a start code inside it, the next length read from there. An AAC
//   frame with an ADTS header is checked by that header, which the decoder takes over the
//   configuration.
// - A script tag over 64 KiB is skipped unread; one whose AMF does not hold together, nests
//   deeper than the demuxer reads, or has more than 64 entries is dropped, and so are all
//   script tags once the stream has passed 256 entries in all (the demuxer stores each entry
//   with a look at every one stored before it).
// - Tags are passed on with their sizes written afresh, so the demuxer's framing is the
//   guard's: it never goes looking for a tag inside one the guard passed. Framing lost in
//   damaged bytes is found again at the next tag whose trailing size agrees.
// Pure: bytes in, bytes out. Any thread; each object belongs to its caller.
class FlvStreamGuard {
 public:
  // Takes the next bytes off the wire and appends what the demuxer may read to `out`.
  // False once the stream is refused (from then on nothing is appended).
  bool feed(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  bool refused() const { return !refusal_.empty(); }
  const std::string& refusal() const { return refusal_; }
  int scriptTagsDropped() const { return scriptTagsDropped_; }

 private:
  enum class Step { Header, Tag, Skip, Resync };
  bool step(std::vector<std::uint8_t>& out);
  void pass(std::span<const std::uint8_t> tag, std::vector<std::uint8_t>& out);
  void passTag(std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload,
               std::vector<std::uint8_t>& out);
  bool scriptTagFits(std::span<const std::uint8_t> payload);
  std::string checkVideo(std::span<const std::uint8_t> payload, bool& keep);
  std::string checkAudio(std::span<const std::uint8_t> payload, bool& keep);

  Step step_ = Step::Header;
  std::vector<std::uint8_t> buffer_;  // bytes taken but not yet used up, from at_
  std::size_t at_ = 0;
  std::uint64_t skip_ = 0;  // bytes still to skip unread
  std::string refusal_;
  int scriptTagsDropped_ = 0;
  int metadataEntries_ = 0;
  bool avcConfigured_ = false;
  int nalLengthSize_ = 4;  // 0: Annex B (a configuration given with start codes)
  bool startCodesDespiteLengths_ = false;  // 4-byte lengths, but the decoder splits by start codes
};

// Reads `source` through an FlvStreamGuard: the context libavformat opens instead of the
// source. Keeps `source` but does not own it.
class GuardedPlayerInput {
 public:
  explicit GuardedPlayerInput(AVIOContext* source);
  ~GuardedPlayerInput();
  GuardedPlayerInput(const GuardedPlayerInput&) = delete;
  GuardedPlayerInput& operator=(const GuardedPlayerInput&) = delete;

  AVIOContext* context() const { return context_; }
  // Why the stream was refused; empty when it was not.
  const std::string& refusal() const { return guard_.refusal(); }
  // The bytes read off the source so far.
  std::int64_t bytesRead() const;

 private:
  static int readPacket(void* opaque, std::uint8_t* buffer, int size);
  int read(std::uint8_t* buffer, int size);

  AVIOContext* source_;
  AVIOContext* context_ = nullptr;
  FlvStreamGuard guard_;
  std::vector<std::uint8_t> ready_;
  std::size_t readyAt_ = 0;
  int sourceEnd_ = 0;  // the source's end or error, once seen
};

// Opens a URL that is not http:// as libavformat reads it (a file, rtmp://), with the
// player's network time-out, for a GuardedPlayerInput to read. Null on failure.
AVIOContext* openPlayerSource(const std::string& url, const MediaPlayerOptions& options, int (*interrupt)(void*),
                              void* opaque);

}  // namespace media
