// The media player's HTTP reading: the response head and the body's framing as byte tables,
// and a stream over a socket that closes in the middle of a chunk, which libavformat's own
// reader took for the stream's end.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/media/FFmpegMediaPlayerHttp.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace {

using media::HttpBodyState;
using namespace std::string_literals;

// A zero status marks a head the parser must refuse, and for such a row the other columns are
// never compared.
TEST(PlayerHttpHead, ReadsStatusFramingAndLocationAndRefusesWhatIsNoResponse) {
  struct Row {
    const char* head;
    int status;  // 0: not a response head
    bool chunked;
    long long length;  // -1: none
    const char* location;
  };
  // The second row carries both framings at once and expects chunked with no length, so
  // Transfer-Encoding outranks Content-Length; it also mixes letter case, bare LFs and a coding
  // list. The twenty-digit length exceeds what 64 bits can hold and must be refused, not wrapped
  // into a smaller number.
  const std::vector<Row> rows = {
      {"HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nTransfer-Encoding: chunked", 200, true, -1, ""},
      {"HTTP/1.1 200 OK\ntransfer-encoding:  gzip, Chunked \ncontent-length: 10", 200, true, -1, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 1234", 200, false, 1234, ""},
      {"HTTP/1.1 200", 200, false, -1, ""},
      {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/live/1.flv", 302, false, -1, "http://127.0.0.1:9/live/1.flv"},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0", 404, false, 0, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5", 0, false, -1, ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999", 0, false, -1, ""},
      {"HTTP/1.1 2x0 OK", 0, false, -1, ""},
      {"HTTP/1.1 2000 OK", 0, false, -1, ""},
      {"ICY 200 OK", 0, false, -1, ""},
      {"FLV\x01\x05", 0, false, -1, ""},
      {"", 0, false, -1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.head);
    const auto head = media::parseHttpResponseHead(row.head);
    if (row.status == 0) {
      EXPECT_FALSE(head);
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference the result; a failure here
    // ends the whole test, later rows included.
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, row.status);
    EXPECT_EQ(head->chunked, row.chunked);
    // An absent length folds to -1 so that it stays distinct from a real zero: the 404 row expects
    // 0, the bare "HTTP/1.1 200" row -1.
    EXPECT_EQ(head->contentLength ? static_cast<long long>(*head->contentLength) : -1, row.length);
    EXPECT_EQ(head->location, row.location);
  }
}

TEST(PlayerHttpBody, TellsABodyThatEndedFromOneThatBrokeOff) {
  struct Row {
    const char* name;
    media::HttpResponseHead head;
    std::vector<std::string> pieces;  // as they come off the socket
    // The same bytes can need different verdicts: "3\r\nFLV\r\n" is Reading while the connection
    // is open and Broken once it closes.
    bool closed;                      // then the connection closes
    std::string content;
    HttpBodyState state;
  };
  media::HttpResponseHead chunked;
  chunked.status = 200;
  chunked.chunked = true;
  media::HttpResponseHead sized;
  sized.status = 200;
  sized.contentLength = 5;
  // With neither chunking nor a length, the close is the only thing that can mark the end, so here
  // it yields Complete where the other two heads yield Broken.
  media::HttpResponseHead unframed;
  unframed.status = 200;
  // Chunk sizes are hexadecimal, so "A" announces ten bytes, and whatever follows a semicolon on
  // the size line is skipped: "2;x=y" announces two. The oversized "1000000000000000" is 2^60,
  // which would fit in 64 bits and must still be refused. The split row is Complete right after
  // the zero size line, without waiting for the closing blank line.
  const std::vector<Row> rows = {
      {"last chunk", chunked, {"3\r\nFLV\r\n2;x=y\r\n\x01\x05\r\n0\r\n\r\n"}, true, "FLV\x01\x05", HttpBodyState::Complete},
      {"last chunk, bytes split everywhere", chunked, {"3", "\r", "\nF", "LV", "\r", "\n", "0\r", "\n"}, false, "FLV",
       HttpBodyState::Complete},
      {"upper-case size, bare LFs", chunked, {"A\nabcdefghij\n0\n"}, false, "abcdefghij", HttpBodyState::Complete},
      {"bytes after the last chunk are not content", chunked, {"1\r\na\r\n0\r\n\r\nGARBAGE"}, false, "a",
       HttpBodyState::Complete},
      {"more to come", chunked, {"3\r\nFLV\r\n"}, false, "FLV", HttpBodyState::Reading},
      {"closed between chunks", chunked, {"3\r\nFLV\r\n"}, true, "FLV", HttpBodyState::Broken},
      {"closed inside a chunk", chunked, {"6\r\nFLV"}, true, "FLV", HttpBodyState::Broken},
      {"closed inside a size line", chunked, {"3\r\nFLV\r\n1"}, true, "FLV", HttpBodyState::Broken},
      {"closed before any chunk", chunked, {}, true, "", HttpBodyState::Broken},
      {"a size that is no number", chunked, {"zz\r\nFLV"}, false, "", HttpBodyState::Malformed},
      {"an empty size line", chunked, {"\r\nFLV"}, false, "", HttpBodyState::Malformed},
      {"a size too large", chunked, {"1000000000000000\r\n"}, false, "", HttpBodyState::Malformed},
      {"no CRLF after a chunk", chunked, {"3\r\nFLVX\r\n"}, false, "FLV", HttpBodyState::Malformed},
      {"a size line without end", chunked, {std::string(2000, '1')}, false, "", HttpBodyState::Malformed},
      {"Content-Length reached", sized, {"FLV", "\x01\x05tail"}, false, "FLV\x01\x05", HttpBodyState::Complete},
      {"Content-Length short", sized, {"FLV"}, true, "FLV", HttpBodyState::Broken},
      {"ended by the close", unframed, {"FLV"}, true, "FLV", HttpBodyState::Complete},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    media::HttpBodyDecoder decoder(row.head);
    std::vector<std::uint8_t> out;
    // One decoder and one output vector serve all pieces of a row, so state must survive between
    // calls and bytes must be appended: "\nF" and then "LV" give "FLV".
    for (const std::string& piece : row.pieces) decoder.decode(piece, out);
    // The first row is already Complete when the close arrives, and a late close must leave it so.
    if (row.closed) decoder.connectionClosed();
    EXPECT_EQ(std::string(out.begin(), out.end()), row.content);
    EXPECT_EQ(decoder.state(), row.state);
  }
}

// A one-connection server on 127.0.0.1 that answers with `reply` and closes.
class OneReplyServer {
 public:
  // Binding and listening happen before the thread starts, so the port is known when the
  // constructor returns and an early client waits in the backlog. Port 0 in the address lets the
  // kernel pick a free one, which getsockname reads back. If a step fails, port_ stays 0 and no
  // thread runs.
  explicit OneReplyServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int peer = accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char buffer[1024];
      // The request may come in several pieces, so the blank line is sought in everything gathered
      // so far. Reading it fully also matters for the reply: closing a socket with unread input
      // can reset the connection and cost the client bytes it has not read yet.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, std::size_t(n));
      }
      request_ = request;
      (void)!send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      // This close is what cuts the body short when the reply stops inside a chunk.
      close(peer);
    });
  }
  ~OneReplyServer() {
    // On Linux this wakes a thread still blocked in accept, as when no client ever connected;
    // without it the join would hang. The descriptor is closed only after the join, so its number
    // cannot be reused while the thread still holds it.
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  const std::string& request() const { return request_; }

 private:
  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string request_;
};

// For libavformat's interrupt callbacks zero means carry on; any other value aborts the blocking
// operation.
int neverInterrupt(void*) { return 0; }

// Reads the body through libavformat's I/O as the demuxer does: the bytes, and the last
// read's result.
std::pair<std::string, int> readAll(AVIOContext* body) {
  std::string content;
  unsigned char buffer[4096];
  // avio_read hands over the bytes it has before reporting an end or error, so the loop's final
  // result is the one that tells the two apart.
  int r = 0;
  while ((r = avio_read(body, buffer, sizeof buffer)) > 0) content.append(reinterpret_cast<char*>(buffer), std::size_t(r));
  return {content, r};
}

TEST(PlayerHttpInput, AConnectionClosedInsideAChunkReadsAsAnErrorAndTheLastChunkAsTheEnd) {
  struct Row {
    const char* name;
    std::string reply;
    std::string content;
    HttpBodyState state;
  };
  const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The s suffix keeps the embedded NULs; as a plain literal the content would stop after
  // "FLV\x01\x05".
  const std::vector<Row> rows = {
      {"ended", headers + "9\r\nFLV\x01\x05\0\0\0\x09\r\n0\r\n\r\n"s, "FLV\x01\x05\0\0\0\x09"s, HttpBodyState::Complete},
      // The connection closes 4 bytes into a chunk of 64.
      {"broken", headers + "9\r\nFLV\x01\x05\0\0\0\x09\r\n40\r\n\x09\0\0\x20"s, "FLV\x01\x05\0\0\0\x09\x09\0\0\x20"s,
       HttpBodyState::Broken},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh server for each row, since it accepts a single connection. The input is declared
    // later and so is destroyed first.
    OneReplyServer server(row.reply);
    ASSERT_GT(server.port(), 0);
    media::MediaPlayerOptions options;
    options.networkTimeoutSeconds = 10;
    const std::string path = "/live/7.flv?wsiphost=ipdbm&wsHost=pull.example.test";
    auto input = media::PlayerHttpInput::open("http://127.0.0.1:" + std::to_string(server.port()) + path, options,
                                              &neverInterrupt, nullptr);
    ASSERT_TRUE(input);
    // Draining the body comes first, because the close is only noticed by reading up to it.
    const auto [content, last] = readAll(input->context());
    EXPECT_EQ(content, row.content);
    EXPECT_EQ(input->bodyState(), row.state);
    if (row.state == HttpBodyState::Complete) {
      EXPECT_EQ(last, AVERROR_EOF);
    } else {
      EXPECT_NE(last, AVERROR_EOF) << "a broken body is no end of the stream";
      // The context must keep the error too, for callers that look at its state rather than at a
      // read's result.
      EXPECT_NE(input->context()->error, 0);
    }
    // rfind limited to position 0 works as a starts-with test; the query string must arrive
    // unchanged.
    EXPECT_EQ(server.request().rfind("GET " + path + " HTTP/1.1\r\n", 0), 0u) << server.request();
    EXPECT_NE(server.request().find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
  }
}

TEST(PlayerHttpInput, RefusesAnAnswerThatIsNoSuccessAndAURLThatIsNotHttp) {
  OneReplyServer notFound("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  OneReplyServer garbage(std::string(256, '\x17'));
  media::MediaPlayerOptions options;
  options.networkTimeoutSeconds = 10;
  // The first two URLs reach one server each, matching its single connection; the other two fail
  // on the scheme and on the empty host. The plain literals are wrapped in std::string because a
  // braced list needs one element type.
  for (const std::string& url : {"http://127.0.0.1:" + std::to_string(notFound.port()) + "/live/1.flv",
                                "http://127.0.0.1:" + std::to_string(garbage.port()) + "/live/1.flv",
                                std::string("https://127.0.0.1/live/1.flv"), std::string("http:///live/1.flv")}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(media::PlayerHttpInput::open(url, options, &neverInterrupt, nullptr));
  }
}

}  // namespace
