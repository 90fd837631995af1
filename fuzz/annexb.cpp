// H.264 elementary stream as the encoder hands it over: Annex-B splitting, the sequence
// parameter set reader and Exp-Golomb codes, and the decoder configuration record.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "fuzz/FuzzCheck.h"
#include "platform/media/AnnexB.h"
#include "streaming/encoders/AVCConfigReader.h"
#include "streaming/encoders/SPSReader.h"

namespace {

void readParameterSet(const std::uint8_t* unit, std::size_t n) {
  SPSReader sps;
  if (sps.parse(NALUnit(unit, static_cast<std::uint32_t>(n)))) {
    FUZZ_CHECK(sps.width() >= 16 && sps.width() <= 2000);
    FUZZ_CHECK(sps.height() >= 16 && sps.height() <= 4000);  // doubled for field pictures
  }
  NALUnit bits(unit, static_cast<std::uint32_t>(n));
  for (int i = 0; i < 256 && !bits.noMoreBits(); ++i) {
    bits.readUE();
    bits.readSE();
    bits.readBits(static_cast<std::uint32_t>(i % 33));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Units lie inside the input, in order, without overlapping.
  const std::uint8_t* previousEnd = data;
  media::forEachAnnexBUnit(data, size, [&](const std::uint8_t* unit, std::size_t n) {
    FUZZ_CHECK(n > 0 && unit >= previousEnd && unit + n <= data + size);
    previousEnd = unit + n;
    readParameterSet(unit, n);
    return true;
  });

  // The same bytes as a decoder configuration record: its units point inside it.
  AVCConfigReader record(data, static_cast<std::uint32_t>(size));
  for (const NALUnit* unit : {&record.sps(), &record.pps()}) {
    if (unit->count() == 0) continue;
    FUZZ_CHECK(unit->start() >= data && unit->start() + unit->count() <= data + size);
    readParameterSet(unit->start(), unit->count());
  }
  return 0;
}
