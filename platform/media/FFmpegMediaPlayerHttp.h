#pragma once
// How the media player reads an http:// stream: its own HTTP/1.1 GET over libavformat's
// TCP connection, so that it knows how the body ended. A live relay ends a stream it means
// to end with the chunked body's last chunk; a connection that closes without it (an edge
// killed, a reset, a cut cable) is broken, and libavformat's own HTTP reader reports both
// alike as the end of the stream.
//
// The response head and the body's framing are pure functions over bytes (tested against
// byte tables); PlayerHttpInput puts them on a socket and hands the body to libavformat as
// an AVIOContext. Any thread; each object belongs to its caller.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AVIOContext;

namespace media {

struct MediaPlayerOptions;

// The parts of a response head the player acts on.
struct HttpResponseHead {
  int status = 0;
  bool chunked = false;                       // Transfer-Encoding: chunked
  std::optional<std::uint64_t> contentLength;  // Content-Length, when not chunked
  std::string location;                       // Location, for a redirection
};

// Parses a head ("HTTP/1.x NNN reason" and header lines, each ended by CRLF or LF, without
// the empty line that ends it). Nullopt when it is not an HTTP/1 response head.
std::optional<HttpResponseHead> parseHttpResponseHead(std::string_view head);

// How far a body has come.
enum class HttpBodyState {
  Unknown = 0,
  Reading,    // more may come
  Complete,   // the last chunk, or Content-Length bytes, or the close of a body framed by it
  Broken,     // the connection closed before the body's end
  Malformed,  // bytes that break the chunked framing
};

// Takes a body's bytes off the wire and gives out its content: the chunked framing
// ("<hex size>[;ext]CRLF <data> CRLF ... 0 CRLF"), a Content-Length or the connection's close.
class HttpBodyDecoder {
 public:
  explicit HttpBodyDecoder(const HttpResponseHead& head);

  // Appends the content in `bytes` to `out`; bytes after the body's end are ignored.
  void decode(std::string_view bytes, std::vector<std::uint8_t>& out);
  // The connection has closed: Complete when the body had ended or its end is the close,
  // else Broken.
  void connectionClosed();
  HttpBodyState state() const { return state_; }

 private:
  enum class Step { SizeLine, Data, DataEnd, Body };
  HttpBodyState state_ = HttpBodyState::Reading;
  Step step_ = Step::Body;
  bool chunked_ = false;
  std::optional<std::uint64_t> remaining_;  // of the chunk, or of the Content-Length
  std::string line_;                        // the chunk size line read so far
};

// A GET of an http:// URL whose body libavformat reads through context(). Redirections to
// http:// URLs are followed (five at most).
class PlayerHttpInput {
 public:
  // Connects, sends the request and reads the response head, with the player's network
  // time-out; `interrupt` (with `opaque`) breaks off waits. Null when the URL is not
  // http://, the connection fails or the answer is not a success.
  static std::unique_ptr<PlayerHttpInput> open(const std::string& url, const MediaPlayerOptions& options,
                                               int (*interrupt)(void*), void* opaque);
  ~PlayerHttpInput();
  PlayerHttpInput(const PlayerHttpInput&) = delete;
  PlayerHttpInput& operator=(const PlayerHttpInput&) = delete;

  // The body as libavformat reads it: a broken or malformed body reads as an I/O error, a
  // complete one as the end of the file.
  AVIOContext* context() const { return context_; }
  HttpBodyState bodyState() const { return decoder_ ? decoder_->state() : HttpBodyState::Unknown; }

 private:
  PlayerHttpInput() = default;
  static int readPacket(void* opaque, std::uint8_t* buffer, int size);
  int read(std::uint8_t* buffer, int size);

  AVIOContext* socket_ = nullptr;   // libavformat's TCP connection
  AVIOContext* context_ = nullptr;  // the body
  std::unique_ptr<HttpBodyDecoder> decoder_;
  std::string early_;               // body bytes that came with the head
  std::vector<std::uint8_t> ready_;  // decoded, not yet handed out
  std::size_t readyAt_ = 0;
};

}  // namespace media
