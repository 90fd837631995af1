// The H.264 encoder's rewrite of length-prefixed units as Annex-B, over any bytes: it
// writes only inside a buffer of the input's size, stops where a length runs past the end,
// and what it writes is the input with a start code in place of each length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "streaming/encoders/H264HwEncoderImpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the input's size, on the heap, so that one byte past the end is caught.
  std::vector<std::uint8_t> in(data, data + size);
  std::vector<std::uint8_t> out(size);
  const std::size_t written = H264HwEncoderImpl::avccToAnnexB(in.data(), size, out.data());
  FUZZ_CHECK(written <= size);
  std::size_t at = 0;
  while (at < written) {
    FUZZ_CHECK(written - at >= 4);
    FUZZ_CHECK(out[at] == 0 && out[at + 1] == 0 && out[at + 2] == 0 && out[at + 3] == 1);
    const std::size_t length = std::size_t(in[at]) << 24 | std::size_t(in[at + 1]) << 16 | std::size_t(in[at + 2]) << 8 | in[at + 3];
    FUZZ_CHECK(length <= written - at - 4);
    FUZZ_CHECK(std::memcmp(out.data() + at + 4, in.data() + at + 4, length) == 0);
    at += 4 + length;
  }
  // A stop comes only where the next length does not fit, or where the four bytes left
  // could hold a length but no unit.
  if (written < size && size - written > 4) {
    const std::size_t length = std::size_t(in[written]) << 24 | std::size_t(in[written + 1]) << 16 |
                               std::size_t(in[written + 2]) << 8 | in[written + 3];
    FUZZ_CHECK(length > size - written - 4);
  }
  return 0;
}
