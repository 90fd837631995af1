// The media player's HTTP reading: any bytes as a response head, and any bytes as a body
// cut into pieces anywhere, framed as the head says (chunked, a length, or the close).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/media/FFmpegMediaPlayerHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string head = input.ConsumeRandomLengthString(512);
  media::parseHttpResponseHead(head);

  media::HttpResponseHead framing;
  switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: framing.chunked = true; break;
    case 1: framing.contentLength = input.ConsumeIntegralInRange<std::uint64_t>(0, 1u << 20); break;
    default: break;
  }
  media::HttpBodyDecoder decoder(framing);
  std::vector<std::uint8_t> out;
  std::size_t fed = 0;
  while (input.remaining_bytes() > 0) {
    const std::string piece = input.ConsumeRandomLengthString(64);
    if (piece.empty()) break;
    fed += piece.size();
    decoder.decode(piece, out);
    FUZZ_CHECK(out.size() <= fed);  // content never grows beyond the bytes taken
  }
  if (input.ConsumeBool()) decoder.connectionClosed();
  const auto state = decoder.state();
  FUZZ_CHECK(state != media::HttpBodyState::Unknown);
  if (framing.contentLength) FUZZ_CHECK(out.size() <= *framing.contentLength);
  return 0;
}
