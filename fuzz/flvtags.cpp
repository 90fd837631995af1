// FLV tag building from whatever the encoders hand over: Annex-B buffers of any size and
// content staged by the publisher, the AVC sequence header from the parameter sets it
// cached, and onMetaData with any picture size and rates, each into a buffer of any size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "streaming/publisher/FlvRtmpPublisher.h"
#include "streaming/publisher/FlvTags.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The staged access unit is a run of length-prefixed units that fills it exactly.
void checkStaged(std::span<const std::uint8_t> staged) {
  FUZZ_CHECK(staged.size() <= static_cast<std::size_t>(FlvRtmpPublisher::kBodySize) - flv::kVideoTagHeadSize);
  std::size_t at = 0;
  while (at < staged.size()) {
    FUZZ_CHECK(staged.size() - at >= 4);
    const std::size_t length = be32(staged.data() + at);
    FUZZ_CHECK(length > 0 && length <= staged.size() - at - 4);
    at += 4 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Parameter sets are cached only while the caches are empty, so a new publisher sees them
  // first; making one costs 2 MiB of buffers (tens of milliseconds under the sanitizers), so
  // an input starts afresh when its last byte is 0 and otherwise goes on with the publisher
  // of earlier inputs.
  static std::unique_ptr<FlvRtmpPublisher> kept;
  FuzzedDataProvider input(data, size);
  if (input.ConsumeIntegral<std::uint8_t>() == 0 || !kept) kept = std::make_unique<FlvRtmpPublisher>();
  FlvRtmpPublisher* publisher = kept.get();

  // onMetaData: the exact-size buffer lets the address sanitizer see any write past it.
  std::vector<std::uint8_t> metadata(input.ConsumeIntegralInRange<std::size_t>(0, 400));
  const std::size_t written = flv::buildMetadata(metadata.data(), metadata.size(), input.ConsumeIntegral<std::int32_t>(),
                                                 input.ConsumeIntegral<std::int32_t>(), input.ConsumeIntegral<std::int32_t>(),
                                                 input.ConsumeIntegral<std::int32_t>());
  FUZZ_CHECK(written == 0 || written == 367);
  FUZZ_CHECK(written == 367 || metadata.size() < 367);

  // A parameter-set buffer, then frames, as the encoder delivers them.
  const bool viaParameterSets = input.ConsumeBool();
  std::vector<std::uint8_t> first = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 2048));
  if (viaParameterSets) {
    publisher->setSpsPps(first.data(), static_cast<std::int32_t>(first.size()));
    FUZZ_CHECK(publisher->stagedPayload().empty());
  } else {
    publisher->parseAnnexB(first.data(), static_cast<std::int32_t>(first.size()));
    checkStaged(publisher->stagedPayload());
  }
  const auto frame = input.ConsumeRemainingBytes<std::uint8_t>();
  publisher->parseAnnexB(frame.data(), static_cast<std::int32_t>(frame.size()));
  checkStaged(publisher->stagedPayload());

  const auto sps = publisher->cachedSps();
  const auto pps = publisher->cachedPps();
  FUZZ_CHECK(sps.size() <= static_cast<std::size_t>(FlvRtmpPublisher::kParameterSetSize));
  FUZZ_CHECK(pps.size() <= static_cast<std::size_t>(FlvRtmpPublisher::kParameterSetSize));
  std::vector<std::uint8_t> header(sps.size() + pps.size() + 16);
  const std::size_t avc = flv::buildAvcSequenceHeader(header.data(), header.size(), sps.data(), sps.size(),
                                                      pps.data(), pps.size());
  FUZZ_CHECK(avc == 0 || avc == sps.size() + pps.size() + 16);
  return 0;
}
