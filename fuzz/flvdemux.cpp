// The relay's FLV reader over the stream nginx hands it, in pieces of any size: every tag
// it completes is classified and given to the fan-out that serves viewers, whose chunks
// are well-framed HTTP chunks; serialising the tags again and reading them back gives the
// same tags.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "server/live/FlvFanout.h"
#include "server/live/FlvFormat.h"
#include "server/live/FlvStreamParser.h"

namespace {

struct SeenTag {
  std::uint8_t type;
  std::uint32_t timestampMs;
  live::Bytes body;
  bool operator==(const SeenTag&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t maxBody = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
  const auto stream = input.ConsumeRemainingBytes<std::uint8_t>();

  live::FlvFanout fanout({.gopCacheBytes = 2048, .viewerLagBytes = 4096});
  const auto viewer = fanout.addViewer();
  std::vector<SeenTag> seen;
  live::FlvStreamParser parser(maxBody);
  for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
    const std::size_t n = std::min(pieceSize, stream.size() - at);
    const bool ok = parser.feed({stream.data() + at, n}, [&](const live::FlvStreamParser::Tag& tag) {
      FUZZ_CHECK(tag.body.size() <= maxBody);
      live::classifyFlvTag(tag.type, tag.body);
      live::unwrapSetDataFrame(tag.body);
      fanout.append(tag.type, tag.timestampMs, tag.body);
      seen.push_back({tag.type, tag.timestampMs, live::Bytes(tag.body.begin(), tag.body.end())});
    });
    FUZZ_CHECK(ok != parser.failed());
    if (!ok) break;
  }
  fanout.finish();
  std::vector<live::FlvFanout::ChunkRef> out;
  for (int i = 0; i < 4; ++i) {
    if (fanout.take(viewer, out) != live::FlvFanout::TakeStatus::Data) break;
  }
  for (const auto& chunk : out) {
    // "<size in hex>\r\n", the FLV bytes, "\r\n"; never the empty chunk that ends a body.
    const auto wire = chunk->wire();
    const auto flv = chunk->flv();
    FUZZ_CHECK(!flv.empty());
    const std::size_t header = wire.size() - flv.size() - 2;
    FUZZ_CHECK(header >= 3 && wire[header - 2] == '\r' && wire[header - 1] == '\n');
    FUZZ_CHECK(std::stoul(std::string(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(header - 2)), nullptr,
                          16) == flv.size());
    FUZZ_CHECK(wire[wire.size() - 2] == '\r' && wire.back() == '\n');
  }

  // What was read, written out again and read back in one piece, is the same tags.
  if (!parser.headerRead() || seen.empty()) return 0;
  live::Bytes again = live::flvFileHeader(true, true);
  for (const auto& tag : seen) {
    if (tag.type != live::kFlvAudioTag && tag.type != live::kFlvVideoTag && tag.type != live::kFlvScriptTag) return 0;
    FUZZ_CHECK(live::appendFlvTag(again, tag.type, tag.timestampMs, tag.body));
  }
  std::vector<SeenTag> reread;
  live::FlvStreamParser second(maxBody);
  FUZZ_CHECK(second.feed(again, [&](const live::FlvStreamParser::Tag& tag) {
    reread.push_back({tag.type, tag.timestampMs, live::Bytes(tag.body.begin(), tag.body.end())});
  }));
  FUZZ_CHECK(reread == seen);
  return 0;
}
