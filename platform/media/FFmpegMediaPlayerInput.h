#pragma once
// How the media player opens a stream and its decoders, apart from its threads: the
// reader thread of FFmpegMediaPlayer calls these, and so can anything that must take the
// same path over bytes from elsewhere (an AVIOContext over memory). Any thread; each
// context belongs to its caller.
#include <string>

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
// stream's codec has none or it does not open.
AVCodecContext* openPlayerDecoder(const AVStream* stream);

}  // namespace media
