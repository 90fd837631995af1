// The relay's wire formats against byte tables: FLV header and tags, a tag as the HTTP
// chunk that carries it, what a tag carries, the stream parser fed in pieces and fed
// garbage, nginx's callback form fields, and the HTTP front's reading of a request head.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "server/http/HttpRequestHead.h"
#include "server/live/FlvChunk.h"
#include "server/live/FlvFormat.h"
#include "server/live/FlvStreamParser.h"
#include "server/live/FormFields.h"

namespace {

using live::Bytes;
using live::FlvTagKind;

// Audio sets 0x04 and video sets 0x01, so both together give 0x05. The final four zero bytes are
// the size of the tag before the first one, which FLV puts ahead of every tag, making 13 bytes
// rather than 9.
TEST(FlvFormat, FileHeaderCarriesTheStreamFlags) {
  struct Row {
    bool audio, video;
    std::uint8_t flags;
  } rows[] = {{true, true, 0x05}, {true, false, 0x04}, {false, true, 0x01}, {false, false, 0x00}};
  for (const auto& r : rows) {
    EXPECT_EQ(live::flvFileHeader(r.audio, r.video),
              (Bytes{'F', 'L', 'V', 0x01, r.flags, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}))
        << r.audio << r.video;
  }
}

TEST(FlvFormat, TagIsHeaderBodyAndPreviousTagSize) {
  Bytes out{0xEE};  // appended after what is there
  ASSERT_TRUE(live::appendFlvTag(out, 9, 0x12345678, Bytes{0x17, 0x01, 0xAA}));
  EXPECT_EQ(out, (Bytes{0xEE,                          //
                        0x09, 0x00, 0x00, 0x03,        // type, body size
                        0x34, 0x56, 0x78, 0x12,        // time stamp: low 24 bits, then the upper 8
                        0x00, 0x00, 0x00,              // stream id
                        0x17, 0x01, 0xAA,              // body
                        0x00, 0x00, 0x00, 0x0E}));     // 11 + 3
  // One byte over the largest body must be refused before anything is written: the two bytes
  // already in the output stay as they were, so a failed append leaves no half tag in a stream.
  Bytes big(live::kFlvMaxBodySize + 1, 0);
  Bytes unchanged{1, 2};
  EXPECT_FALSE(live::appendFlvTag(unchanged, 9, 0, big));
  EXPECT_EQ(unchanged, (Bytes{1, 2}));
}

// std::span has no equality operator, so views are copied into a vector before they are compared.
Bytes bytesOf(std::span<const std::uint8_t> s) { return Bytes(s.begin(), s.end()); }

TEST(FlvChunk, TagIsFramedAsOneHttpChunk) {
  const auto chunk = live::FlvChunk::tag(8, 0x0102, Bytes{0xAF, 0x01});
  ASSERT_TRUE(chunk);
  // 11 header bytes, 2 of body and 4 of trailing size make 17 bytes, which is 0x11 and so the
  // chunk's size line below. The trailing size counts header and body only: 11 + 2 = 0x0D.
  const Bytes tag{0x08, 0x00, 0x00, 0x02, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x01, 0x00, 0x00, 0x00, 0x0D};
  EXPECT_EQ(bytesOf(chunk->flv()), tag);
  Bytes wire{'1', '1', '\r', '\n'};  // 17 bytes
  wire.insert(wire.end(), tag.begin(), tag.end());
  wire.insert(wire.end(), {'\r', '\n'});
  EXPECT_EQ(bytesOf(chunk->wire()), wire);

  // Sizes in lower-case hex without leading zeros; nothing for an empty piece, whose chunk
  // would end the body, or for a body the tag's size field cannot describe.
  struct Row {
    std::size_t size;
    std::string header;
  } rows[] = {{1, "1\r\n"}, {15, "f\r\n"}, {16, "10\r\n"}, {4096, "1000\r\n"}, {0x12ab3, "12ab3\r\n"}};
  for (const auto& r : rows) {
    const auto c = live::FlvChunk::bytes(Bytes(r.size, 0x46));
    ASSERT_TRUE(c);
    const auto wire = c->wire();
    EXPECT_EQ(std::string(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(r.header.size())), r.header);
    // The last 2 bytes are the CR LF that closes a chunk. For 16 bytes of data the wire form is 4
    // + 16 + 2 = 22 bytes, while flv() still shows only the 16.
    EXPECT_EQ(c->wire().size(), r.header.size() + r.size + 2);
    EXPECT_EQ(c->flv().size(), r.size);
  }
  EXPECT_FALSE(live::FlvChunk::bytes(Bytes{}));
  EXPECT_FALSE(live::FlvChunk::tag(9, 0, Bytes(live::kFlvMaxBodySize + 1, 0)));
  // A chunk of size zero ends an HTTP body, so it has a function of its own and cannot come from
  // bytes().
  EXPECT_EQ(std::string(live::lastHttpChunk().begin(), live::lastHttpChunk().end()), "0\r\n\r\n");
}

// Builds an AMF0 string: the marker 0x02, a two-byte length with the high byte first, then the
// characters with no terminator. "onMetaData" begins 02 00 0A. The length field holds at most
// 65535.
Bytes amfString(const std::string& s) {
  Bytes b{0x02, static_cast<std::uint8_t>(s.size() >> 8), static_cast<std::uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// In the first byte of a video body the high half is the frame type and the low half the codec:
// 0x17 is a key frame of AVC, 0x27 an inter frame. For AVC the second byte then separates
// configuration, picture and end of sequence, so a body cut before it cannot be classified.
TEST(FlvFormat, ClassifiesWhatATagCarries) {
  const Bytes meta = concat(amfString("onMetaData"), Bytes{0x08, 0, 0, 0, 0});
  struct Row {
    std::uint8_t type;
    Bytes body;
    FlvTagKind kind;
  } rows[] = {
      {9, {0x17, 0x00, 0, 0, 0, 0x01}, FlvTagKind::VideoConfig},
      {9, {0x17, 0x01, 0, 0, 0}, FlvTagKind::VideoKeyFrame},
      {9, {0x27, 0x01, 0, 0, 0}, FlvTagKind::VideoFrame},
      {9, {0x17, 0x02, 0, 0, 0}, FlvTagKind::VideoEndOfSequence},
      {9, {0x12, 0x00}, FlvTagKind::VideoKeyFrame},  // a key frame of another codec
      {9, {0x17}, FlvTagKind::Unknown},              // AVC without its packet type
      {9, {}, FlvTagKind::Unknown},
      {8, {0xAF, 0x00, 0x12, 0x08}, FlvTagKind::AudioConfig},
      {8, {0xAF, 0x01, 0x21}, FlvTagKind::AudioFrame},
      {8, {0x2F, 0x00}, FlvTagKind::AudioFrame},  // MP3 has no configuration tag
      {8, {0xAF}, FlvTagKind::Unknown},
      {18, meta, FlvTagKind::Metadata},
      {18, concat(amfString("@setDataFrame"), meta), FlvTagKind::Metadata},
      {18, amfString("onCuePoint"), FlvTagKind::Script},
      {18, {0x02, 0x00, 0x20, 'o'}, FlvTagKind::Script},  // length past the end
      {7, {0x00}, FlvTagKind::Unknown},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(live::classifyFlvTag(r.type, r.body), r.kind)
        << "type " << int(r.type) << " body size " << r.body.size();
  }
}

TEST(FlvFormat, SetDataFrameWrapperIsTakenOff) {
  const Bytes meta = concat(amfString("onMetaData"), Bytes{0x08, 0, 0, 0, 1});
  const Bytes wrapped = concat(amfString("@setDataFrame"), meta);
  const auto inner = live::unwrapSetDataFrame(wrapped);
  EXPECT_EQ(Bytes(inner.begin(), inner.end()), meta);
  const auto same = live::unwrapSetDataFrame(meta);
  // Equal pointers, not just equal bytes, show that the result is a view into the input. The input
  // must therefore outlive it.
  EXPECT_EQ(same.data(), meta.data());
  // Eight bytes hold the marker, the length and 5 of the 13 characters of the name. The wrapper
  // cannot be recognised, so the input comes back at full length.
  const Bytes cut(wrapped.begin(), wrapped.begin() + 8);
  EXPECT_EQ(live::unwrapSetDataFrame(cut).size(), cut.size());
}

struct Seen {
  std::uint8_t type;
  std::uint32_t ts;
  // An owned copy, so that tags can be compared after the parser has moved on to later input.
  Bytes body;
  bool operator==(const Seen&) const = default;
};

Bytes sampleStream() {
  Bytes s = live::flvFileHeader(true, true);
  live::appendFlvTag(s, 18, 0, concat(amfString("onMetaData"), Bytes{0x08, 0, 0, 0, 0}));
  live::appendFlvTag(s, 9, 40, Bytes{0x17, 0x01, 1, 2, 3});
  // This time stamp needs more than 24 bits, so it survives only if the parser also reads the
  // separate upper byte.
  live::appendFlvTag(s, 8, 0x01000023, Bytes{0xAF, 0x01, 9});
  // A tag with an empty body is still a tag. It comes last, so the parser must report it without
  // waiting for more input.
  live::appendFlvTag(s, 9, 80, Bytes{});
  return s;
}

// Feeds the stream in pieces of `piece` bytes, which must not be zero or the loop would never
// advance. `ok` ends true only if every feed succeeded, and a whole stream must leave nothing
// pending.
std::vector<Seen> parseInPieces(const Bytes& stream, std::size_t piece, bool* ok) {
  live::FlvStreamParser parser;
  std::vector<Seen> seen;
  *ok = true;
  for (std::size_t i = 0; i < stream.size(); i += piece) {
    // The last piece may be shorter: the 99-byte sample in pieces of 14 gives seven full ones and
    // then a single byte.
    const std::size_t n = std::min(piece, stream.size() - i);
    *ok = parser.feed({stream.data() + i, n}, [&](const live::FlvStreamParser::Tag& t) {
      seen.push_back({t.type, t.timestampMs, Bytes(t.body.begin(), t.body.end())});
    }) && *ok;
  }
  EXPECT_EQ(parser.pendingBytes(), 0u);
  return seen;
}

TEST(FlvStreamParser, GivesTheSameTagsWhateverThePieces) {
  const Bytes stream = sampleStream();
  bool ok = false;
  const auto whole = parseInPieces(stream, stream.size(), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole[1], (Seen{9, 40, {0x17, 0x01, 1, 2, 3}}));
  EXPECT_EQ(whole[2], (Seen{8, 0x01000023, {0xAF, 0x01, 9}}));
  EXPECT_EQ(whole[3], (Seen{9, 80, {}}));
  // Pieces of 1 split every field wider than a byte. 13 is exactly the file header with its zero
  // size, and 14 reaches one byte into the first tag.
  for (std::size_t piece : {1u, 2u, 7u, 13u, 14u}) {
    EXPECT_EQ(parseInPieces(stream, piece, &ok), whole) << "pieces of " << piece;
    EXPECT_TRUE(ok);
  }
}

TEST(FlvStreamParser, StopsOnInputThatIsNotFlv) {
  Bytes oversized = live::flvFileHeader(true, true);
  // Only the tag's header is supplied. Its size field 0x100000 exceeds the 512 KiB given to the
  // parser below, so the refusal must come before any body arrives.
  const Bytes tagHead{0x09, 0x10, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0};  // 1 MiB body
  oversized.insert(oversized.end(), tagHead.begin(), tagHead.end());
  Bytes hugeHeader = live::flvFileHeader(true, true);
  // Byte 5 is the highest of the four-byte header size, turning 9 into 0x7F000009. The parser must
  // refuse it rather than wait for that many bytes.
  hugeHeader[5] = 0x7F;
  struct Row {
    const char* name;
    Bytes input;
    const char* error;
  } rows[] = {
      {"HTTP text", Bytes{'H', 'T', 'T', 'P', '/', '1', '.', '1', ' '}, "no FLV signature"},
      {"version 2", Bytes{'F', 'L', 'V', 2, 5, 0, 0, 0, 9}, "version 2"},
      {"header size 3", Bytes{'F', 'L', 'V', 1, 5, 0, 0, 0, 3}, "out of range"},
      {"header size 2 GB", hugeHeader, "out of range"},
      {"tag over the limit", oversized, "over the limit"},
  };
  for (const auto& r : rows) {
    live::FlvStreamParser parser(512 * 1024);
    int tags = 0;
    EXPECT_FALSE(parser.feed(r.input, [&](const auto&) { ++tags; })) << r.name;
    EXPECT_NE(parser.error().find(r.error), std::string::npos) << r.name << ": " << parser.error();
    EXPECT_EQ(tags, 0) << r.name;
    // Once failed, it stays failed, even for good input.
    EXPECT_FALSE(parser.feed(sampleStream(), [&](const auto&) { ++tags; })) << r.name;
    EXPECT_EQ(tags, 0) << r.name;
  }
}

TEST(FormFields, ParsesWhatNginxPosts) {
  const auto f = live::parseFormFields(
      "app=live&flashver=FMLE%2F3.0&tcurl=rtmp%3A%2F%2F127.0.0.1%3A1935%2Flive&name=42&type=live&"
      "key=a%2Bb+c&&empty=&bare&name=second&bad=%zz%4");
  EXPECT_EQ(f.at("app"), "live");
  EXPECT_EQ(f.at("flashver"), "FMLE/3.0");
  EXPECT_EQ(f.at("tcurl"), "rtmp://127.0.0.1:1935/live");
  EXPECT_EQ(f.at("name"), "42");  // the first of a repeated field
  // A plus sign means a space in form data, while %2B stands for a real plus, so "a%2Bb+c" holds
  // one of each.
  EXPECT_EQ(f.at("key"), "a+b c");
  EXPECT_EQ(f.at("empty"), "");
  EXPECT_EQ(f.at("bare"), "");
  EXPECT_EQ(f.at("bad"), "%zz%4");
  EXPECT_TRUE(live::parseFormFields("").empty());
  // The encoder writes a space as %20, never as a plus, and encodes each UTF-8 byte by itself, so
  // é becomes two escapes.
  EXPECT_EQ(live::percentEncode("a+b c/é~"), "a%2Bb%20c%2F%C3%A9~");
  // An encoded & or = must not split the field when it is parsed again.
  EXPECT_EQ(live::parseFormFields("k=" + live::percentEncode("a+b c/é~&=")).at("k"), "a+b c/é~&=");
}

TEST(HttpRequestHead, ReadsTheRequestLineAndFields) {
  // The head is passed without its closing blank line, and an empty line before the request line
  // is skipped. Field names match in either case, and blanks around a value are trimmed.
  const auto head = kwlserver::parseHttpRequestHead(
      "\r\nGET /live/%31%30%35.flv?wsHost=x HTTP/1.1\r\nHost: 127.0.0.1\r\nIcy-MetaData:1\r\nX-A:  spaced \t");
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->method, "GET");
  EXPECT_EQ(head->target, "/live/%31%30%35.flv?wsHost=x");
  EXPECT_EQ(head->path, "/live/105.flv") << "decoded, without the query";
  EXPECT_EQ(head->version, "HTTP/1.1");
  EXPECT_EQ(head->header("host"), "127.0.0.1");
  EXPECT_EQ(head->header("ICY-METADATA"), "1");
  EXPECT_EQ(head->header("X-A"), "spaced");
  EXPECT_EQ(head->header("Missing"), "");

  // The request line needs exactly three parts with single spaces between them, a method made of
  // token characters and a version that is accepted. Each later line needs a colon after a name
  // that is not empty.
  for (const char* bad : {"", "GET", "GET /", "GET / HTTP/2", "GET  / HTTP/1.1", "GET / x HTTP/1.1",
                          "G(T / HTTP/1.1", "GET / HTTP/1.1\r\nno colon", "GET / HTTP/1.1\r\n: empty name",
                          "\x16\x03\x01 / HTTP/1.1"}) {
    EXPECT_FALSE(kwlserver::parseHttpRequestHead(bad).has_value()) << bad;
  }
  EXPECT_EQ(kwlserver::parseHttpRequestHead("POST /a%zz%4 HTTP/1.0")->path, "/a%zz%4") << "bad escapes stay";
}

TEST(HttpRequestHead, FindsWhereTheHeadEnds) {
  // `from` is where the search starts and `end` the offset just past the blank line, with 0
  // meaning the head is not complete yet. Leading empty lines do not end it: 4 + 14 + 4 = 22.
  // Bytes after the head, such as "POST", are not counted.
  struct Row {
    std::string buffer;
    std::size_t from;
    std::size_t end;
  } rows[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0, 27},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\nPOST", 0, 27},
      {"GET / HTTP/1.1\r\nHost: a\r\n\r", 0, 0},
      {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", 0, 22},
      {"\r\n", 0, 0},
      {"GET / HTTP/1.1\r\n\r\n", 14, 18},
  };
  for (const auto& r : rows) EXPECT_EQ(kwlserver::httpHeadEnd(r.buffer, r.from), r.end) << r.buffer;
}

}  // namespace
