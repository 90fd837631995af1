// The player's stream bounds over any bytes: the SPS, AVC configuration and AAC
// configuration checks, and the FLV guard fed in pieces of any size. The guard's output is
// always FLV the demuxer frames as the guard did (its own header, then tags of the three
// kinds with their sizes agreeing), no longer than what came in (but for the header's
// 4 bytes of first tag size, given as soon as the header is in), and nothing follows a refusal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/media/FFmpegMediaPlayerInput.h"
#include "platform/media/StreamBounds.h"

namespace {

std::uint32_t be(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::span<const std::uint8_t> rest(data + 2, size - 2);
  switch (data[0] % 4) {
    case 0: {
      const auto sps = media::parseAvcSps(rest);
      if (sps && media::checkAvcSpsFields(*sps).empty()) {
        FUZZ_CHECK(sps->codedWidth * sps->codedHeight <= std::uint64_t(media::streambounds::kMaxCodedPixels));
        FUZZ_CHECK(sps->maxNumRefFrames <= std::uint64_t(media::streambounds::kMaxRefFrames));
      }
      break;
    }
    case 1: media::checkAvcDecoderConfiguration(rest); break;
    case 2: {
      const auto aac = media::parseAacAudioSpecificConfig(rest);
      if (aac && media::checkAacAudioSpecificConfig(rest).empty()) {
        FUZZ_CHECK(aac->sampleRate <= media::streambounds::kMaxAacSampleRate);
        FUZZ_CHECK(aac->channelConfiguration == 1 || aac->channelConfiguration == 2);
      }
      break;
    }
    default: {
      media::FlvStreamGuard guard;
      std::vector<std::uint8_t> out;
      const std::size_t piece = std::size_t(data[1]) + 1;
      std::size_t afterRefusal = 0;
      for (std::size_t i = 0; i < rest.size(); i += piece) {
        const bool wasRefused = guard.refused();
        const std::size_t before = out.size();
        guard.feed(rest.subspan(i, std::min(piece, rest.size() - i)), out);
        if (wasRefused) afterRefusal += out.size() - before;
      }
      FUZZ_CHECK(afterRefusal == 0);
      FUZZ_CHECK(out.size() <= rest.size() + 4);  // the header goes out once its first 9 bytes are in
      if (out.empty()) break;
      FUZZ_CHECK(out.size() >= 13 && out[0] == 'F' && out[1] == 'L' && out[2] == 'V' && be(&out[5], 4) == 9);
      std::size_t at = 13;
      while (at < out.size()) {
        FUZZ_CHECK(at + 15 <= out.size());
        const std::uint32_t tagSize = be(&out[at + 1], 3);
        FUZZ_CHECK(out[at] == 8 || out[at] == 9 || out[at] == 18);
        FUZZ_CHECK(tagSize > 0 && at + 15 + tagSize <= out.size());
        FUZZ_CHECK(be(&out[at + 11 + tagSize], 4) == tagSize + 11);
        if (out[at] == 18) FUZZ_CHECK(tagSize <= media::streambounds::kMaxScriptTagBytes);
        at += 15 + tagSize;
      }
      break;
    }
  }
  return 0;
}
