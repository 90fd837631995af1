/*
 * Walks the record front to back, passing every SPS to reach the PPS list; a length that runs past
 * the end stops the walk and leaves the units not yet reached default-constructed.
 */
#include "streaming/encoders/AVCConfigReader.h"

AVCConfigReader::AVCConfigReader(const std::uint8_t* record, std::uint32_t n) {
  if (!record || n < 8) return;
  lengthSize_ = (record[4] & 3) + 1;
  const int spsCount = record[5] & 0x1F;
  std::uint32_t pos = 6;
  for (int i = 0; i < spsCount; ++i) {
    if (pos + 2 > n) return;
    // Big-endian: bytes 00 1B give 27.
    const std::uint32_t length = static_cast<std::uint32_t>(record[pos]) << 8 | record[pos + 1];
    pos += 2;
    if (pos + length > n) return;
    if (i == 0) sps_ = NALUnit(record + pos, length);
    pos += length;
  }
  if (n - pos >= 4 && record[pos] != 0) {
    const std::uint32_t length = static_cast<std::uint32_t>(record[pos + 1]) << 8 | record[pos + 2];
    if (pos + 3 + length <= n) pps_ = NALUnit(record + pos + 3, length);
  }
}
