// The AAC paths: the AudioSpecificConfig the publisher builds from any rate and channel
// count into a buffer of any size, read back as a decoder would; and the relay's reading of
// audio tag bodies (sequence header or raw frame) as any publisher may send them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "server/live/FlvFormat.h"
#include "streaming/publisher/FlvTags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto sampleRate = input.ConsumeIntegral<std::int32_t>();
  const auto channels = input.ConsumeIntegral<std::int32_t>();
  std::vector<std::uint8_t> header(input.ConsumeIntegralInRange<std::size_t>(0, 8));
  const std::size_t written = flv::buildAacSequenceHeader(header.data(), header.size(), sampleRate, channels);
  const int index = flv::aacSampleRateIndex(sampleRate);
  FUZZ_CHECK(index >= -1 && index <= 12);
  if (written) {
    FUZZ_CHECK(written == 4 && index >= 0);
    // AudioSpecificConfig: 5 bits object type (2, AAC-LC), 4 bits rate index, 4 bits channels.
    const unsigned config = static_cast<unsigned>(header[2]) << 8 | header[3];
    FUZZ_CHECK((config >> 11) == 2);
    FUZZ_CHECK(static_cast<int>((config >> 7) & 0xF) == index);
    FUZZ_CHECK(static_cast<std::int32_t>((config >> 3) & 0xF) == channels);
    FUZZ_CHECK(live::classifyFlvTag(live::kFlvAudioTag, {header.data(), written}) == live::FlvTagKind::AudioConfig);
  }

  // Any audio body: a sequence header only when it says AAC and packet type 0.
  const auto body = input.ConsumeRemainingBytes<std::uint8_t>();
  const auto kind = live::classifyFlvTag(live::kFlvAudioTag, body);
  if (kind == live::FlvTagKind::AudioConfig) FUZZ_CHECK(body.size() >= 2 && (body[0] >> 4) == 10 && body[1] == 0);
  live::Bytes tag;
  if (live::appendFlvTag(tag, live::kFlvAudioTag, 0, body)) {
    FUZZ_CHECK(tag.size() == body.size() + live::kFlvTagHeaderSize + live::kFlvTagTrailerSize);
  }
  return 0;
}
