#include "platform/media/FFmpegMediaPlayerHttp.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "platform/media/FFmpegMediaPlayer.h"

namespace media {

namespace {

constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kMaxChunkLineBytes = 1024;
// Counts redirections, not requests: the loop in open runs from 0 through this value, so up to six
// requests go out.
constexpr int kMaxRedirections = 5;
constexpr int kBodyBufferBytes = 32 * 1024;

// The result points into the caller's bytes and is valid only as long as they are. A carriage
// return is removed at the back only.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // std::tolower is undefined for negative values, which a plain char above 127 can be, hence the
  // casts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  // Adding on the left avoids an unsigned subtraction that would wrap when the word is longer than
  // the text.
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (equalsIgnoringCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

// A decimal or hexadecimal count of at most 15 digits (no overflow); nullopt otherwise.
std::optional<std::uint64_t> parseCount(std::string_view digits, int base) {
  // Leading zeros count towards the 15 digits. Even fifteen hex digits stay below 2^60, so the sum
  // below fits.
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    // "1f" in base 16 gives 1, then 1 * 16 + 15 = 31.
    value = value * std::uint64_t(base) + std::uint64_t(d);
  }
  return value;
}

}  // namespace

// Walks the head line by line; the first must be the status line. Unknown headers and lines
// without a colon are skipped, and when a header is repeated the later one wins.
std::optional<HttpResponseHead> parseHttpResponseHead(std::string_view head) {
  HttpResponseHead out;
  bool first = true;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      // "HTTP/1.1 200 OK"
      if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[8] != ' ') return std::nullopt;
      // The size check above guarantees twelve characters, so the three digits at 9 to 11 exist.
      const auto status = parseCount(line.substr(9, 3), 10);
      // A fourth digit is refused: "HTTP/1.1 2000" has '0' where a space or the line's end must
      // be.
      if (!status || *status < 100 || (line.size() > 12 && line[12] != ' ')) return std::nullopt;
      out.status = int(*status);
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      out.chunked = containsIgnoringCase(value, "chunked");
    } else if (equalsIgnoringCase(name, "Content-Length")) {
      const auto length = parseCount(value, 10);
      // An unreadable length refuses the whole head; ignoring it would turn the body into one that
      // ends with the connection.
      if (!length) return std::nullopt;
      out.contentLength = length;
    } else if (equalsIgnoringCase(name, "Location")) {
      out.location = std::string(value);
    }
  }
  if (first) return std::nullopt;
  // Done after the loop so that chunked wins whichever of the two headers came first.
  if (out.chunked) out.contentLength.reset();
  return out;
}

HttpBodyDecoder::HttpBodyDecoder(const HttpResponseHead& head) : chunked_(head.chunked) {
  if (chunked_) {
    step_ = Step::SizeLine;
  } else if (head.contentLength) {
    remaining_ = head.contentLength;
    // An empty body is complete before any byte arrives, so the reader gets the end without
    // waiting on the socket.
    if (*remaining_ == 0) state_ = HttpBodyState::Complete;
  }
}

// Keeps its place in the members between calls, so a size line, a chunk or its line end may be
// split anywhere across reads.
void HttpBodyDecoder::decode(std::string_view bytes, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  const auto take = [&](std::size_t n) {
    out.insert(out.end(), bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + n));
    i += n;
  };
  while (i < bytes.size() && state_ == HttpBodyState::Reading) {
    switch (step_) {
      case Step::Body:
        if (!remaining_) {
          take(bytes.size() - i);
        } else {
          // The minimum is taken in 64 bits and never exceeds the bytes at hand, so narrowing it
          // loses nothing.
          const std::size_t n = std::size_t(std::min<std::uint64_t>(*remaining_, bytes.size() - i));
          take(n);
          *remaining_ -= n;
          if (*remaining_ == 0) state_ = HttpBodyState::Complete;
        }
        break;
      case Step::SizeLine: {
        const char c = bytes[i++];
        if (c != '\n') {
          if (line_.size() >= kMaxChunkLineBytes) state_ = HttpBodyState::Malformed;
          line_ += c;
          break;
        }
        std::string_view size = line_;
        // For "1a;x=1" this leaves "1a", a chunk of 26 bytes. Without a semicolon the whole line
        // is kept, and trim drops the CR.
        size = trim(size.substr(0, size.find(';')));  // chunk extensions are not used
        const auto count = parseCount(size, 16);
        // `size` points into line_, so the line may be cleared only after the count is parsed.
        line_.clear();
        if (!count) {
          state_ = HttpBodyState::Malformed;
        } else if (*count == 0) {
          state_ = HttpBodyState::Complete;  // the last chunk; trailers are not used
        } else {
          remaining_ = count;
          step_ = Step::Data;
        }
        break;
      }
      case Step::Data: {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(*remaining_, bytes.size() - i));
        take(n);
        *remaining_ -= n;
        if (*remaining_ == 0) step_ = Step::DataEnd;
        break;
      }
      case Step::DataEnd: {
        // The CRLF after a chunk's data (a bare LF is taken too).
        const char c = bytes[i++];
        // line_ is empty between chunks and serves here as the mark that the CR was seen; a second
        // CR is malformed.
        if (c == '\r' && line_.empty()) {
          line_ = "\r";
        } else if (c == '\n') {
          line_.clear();
          step_ = Step::SizeLine;
        } else {
          state_ = HttpBodyState::Malformed;
        }
        break;
      }
    }
  }
}

void HttpBodyDecoder::connectionClosed() {
  // An end or error already found stands, so calling this again changes nothing.
  if (state_ != HttpBodyState::Reading) return;
  // Only a body without chunks or a length ends with the connection.
  state_ = !chunked_ && !remaining_ ? HttpBodyState::Complete : HttpBodyState::Broken;
}

// ---- the connection ----

std::unique_ptr<PlayerHttpInput> PlayerHttpInput::open(const std::string& url, const MediaPlayerOptions& options,
                                                       int (*interrupt)(void*), void* opaque) {
  std::string current = url;
  for (int redirection = 0; redirection <= kMaxRedirections; ++redirection) {
    std::array<char, 16> proto{};
    std::array<char, 256> auth{}, host{};
    std::array<char, 4096> path{};
    int port = -1;
    av_url_split(proto.data(), int(proto.size()), auth.data(), int(auth.size()), host.data(), int(host.size()), &port,
                 path.data(), int(path.size()), current.c_str());
    // Checked for each hop, so a redirection target passes the same test as the first URL.
    if (std::strcmp(proto.data(), "http") != 0 || host[0] == '\0') return nullptr;
    if (port <= 0) port = 80;
    // av_url_split strips the brackets of an IPv6 address; they are put back so that its colons
    // don't mix with the port's.
    const std::string hostText = std::strchr(host.data(), ':') ? "[" + std::string(host.data()) + "]" : host.data();
    const std::string hostPort = hostText + ":" + std::to_string(port);

    AVDictionary* opts = nullptr;
    // libavformat takes microseconds: 30 seconds become 30000000.
    const std::int64_t timeoutUs = std::int64_t(options.networkTimeoutSeconds * 1e6);
    av_dict_set_int(&opts, "timeout", timeoutUs, 0);
    av_dict_set_int(&opts, "rw_timeout", timeoutUs, 0);
    const AVIOInterruptCB callback{interrupt, opaque};
    AVIOContext* socket = nullptr;
    // The socket keeps the callback for later reads too, so `opaque` must outlive the returned
    // object.
    const int opened = avio_open2(&socket, ("tcp://" + hostPort).c_str(), AVIO_FLAG_READ_WRITE, &callback, &opts);
    av_dict_free(&opts);
    if (opened < 0 || !socket) return nullptr;

    const std::string request = "GET " + std::string(path[0] ? path.data() : "/") + " HTTP/1.1\r\n" +
                                "Host: " + (port == 80 ? hostText : hostPort) + "\r\n" +
                                "User-Agent: " LIBAVFORMAT_IDENT "\r\n"
                                "Accept: */*\r\n"
                                "Connection: close\r\n\r\n";
    avio_write(socket, reinterpret_cast<const unsigned char*>(request.data()), int(request.size()));
    avio_flush(socket);
    // avio_write returns nothing; a failed send shows only in the context's error field after the
    // flush.
    if (socket->error < 0) {
      avio_closep(&socket);
      return nullptr;
    }

    // The head, up to the empty line; what follows it is the body's start.
    std::string received;
    std::size_t headEnd = std::string::npos, bodyStart = 0;
    std::array<std::uint8_t, 4096> chunk{};
    while (headEnd == std::string::npos && received.size() < kMaxHeadBytes) {
      const int n = avio_read_partial(socket, chunk.data(), int(chunk.size()));
      if (n <= 0) break;
      received.append(reinterpret_cast<const char*>(chunk.data()), std::size_t(n));
      // Searches everything received, since the empty line may be split between two reads.
      if (const std::size_t crlf = received.find("\r\n\r\n"); crlf != std::string::npos) {
        headEnd = crlf;
        bodyStart = crlf + 4;
      } else if (const std::size_t lf = received.find("\n\n"); lf != std::string::npos) {
        headEnd = lf;
        bodyStart = lf + 2;
      }
    }
    const auto head =
        headEnd == std::string::npos ? std::nullopt : parseHttpResponseHead(std::string_view(received).substr(0, headEnd));
    if (!head) {
      avio_closep(&socket);
      return nullptr;
    }
    if (head->status >= 300 && head->status < 400 && head->status != 304 && !head->location.empty()) {
      avio_closep(&socket);
      if (head->location.rfind("http://", 0) == 0) {
        current = head->location;
      } else if (head->location.front() == '/') {
        // A path alone stays on the current host and port.
        current = "http://" + hostPort + head->location;
      } else {
        return nullptr;
      }
      continue;
    }
    if (head->status < 200 || head->status >= 300) {
      avio_closep(&socket);
      return nullptr;
    }

    // From here the object owns the socket, and returning null closes it through the destructor.
    std::unique_ptr<PlayerHttpInput> input(new PlayerHttpInput());
    input->socket_ = socket;
    input->decoder_ = std::make_unique<HttpBodyDecoder>(*head);
    input->early_ = received.substr(bodyStart);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBodyBufferBytes));
    if (buffer) {
      // The context holds the object's raw address, so the object must stay where it is while the
      // context lives.
      input->context_ = avio_alloc_context(buffer, kBodyBufferBytes, 0, input.get(), &PlayerHttpInput::readPacket,
                                           nullptr, nullptr);
    }
    if (!input->context_) {
      av_free(buffer);
      return nullptr;
    }
    input->context_->seekable = 0;
    return input;
  }
  return nullptr;  // too many redirections
}

PlayerHttpInput::~PlayerHttpInput() {
  if (context_) {
    // Freed through the context because libavformat may have replaced the buffer allocated in
    // open.
    av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
  avio_closep(&socket_);
}

int PlayerHttpInput::readPacket(void* opaque, std::uint8_t* buffer, int size) {
  return static_cast<PlayerHttpInput*>(opaque)->read(buffer, size);
}

int PlayerHttpInput::read(std::uint8_t* buffer, int size) {
  if (size <= 0) return AVERROR(EINVAL);
  // Loops because a read may bring framing only and decode to nothing; returning 0 bytes would not
  // mean "try again".
  while (readyAt_ >= ready_.size()) {
    ready_.clear();
    readyAt_ = 0;
    switch (decoder_->state()) {
      case HttpBodyState::Complete: return AVERROR_EOF;
      case HttpBodyState::Broken:
      case HttpBodyState::Malformed:
      case HttpBodyState::Unknown: return AVERROR(EIO);
      case HttpBodyState::Reading: break;
    }
    if (!early_.empty()) {
      decoder_->decode(early_, ready_);
      early_.clear();
      continue;
    }
    std::array<std::uint8_t, 16 * 1024> chunk;
    const int n = avio_read_partial(socket_, chunk.data(), int(chunk.size()));
    if (n > 0) {
      decoder_->decode(std::string_view(reinterpret_cast<const char*>(chunk.data()), std::size_t(n)), ready_);
    } else if (n == 0 || n == AVERROR_EOF) {
      decoder_->connectionClosed();
    } else {
      return n;  // interrupted, timed out, reset
    }
  }
  // At least 1 here. With 10 bytes ready and a size of 4, three calls return 4, 4 and 2.
  const std::size_t n = std::min(ready_.size() - readyAt_, std::size_t(size));
  std::memcpy(buffer, ready_.data() + readyAt_, n);
  readyAt_ += n;
  return int(n);
}

}  // namespace media
