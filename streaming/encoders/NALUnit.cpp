/*
 * Turns the bytes of a NAL unit into bits and numbers. The bit reads all go through fetchByte,
 * which drops emulation-prevention bytes, so readBit, skip and the Exp-Golomb decoders count
 * payload bits only and share one position. Past the end, reads yield zero bits.
 */
#include "streaming/encoders/NALUnit.h"

void NALUnit::resetBitState() {
  byteIndex_ = 0;
  bitsLeft_ = 0;
  zeroRun_ = 0;
}

std::uint8_t NALUnit::fetchByte() {
  if (byteIndex_ >= count_) return 0;
  const std::uint8_t b = start_[byteIndex_++];
  if (b == 0) {
    ++zeroRun_;
    // 00 00 03 01 comes back as 00 00 01; clearing the run lets the next pair of zeros be checked
    // afresh.
    if (zeroRun_ == 2 && byteIndex_ < count_ && start_[byteIndex_] == 0x03) {
      ++byteIndex_;
      zeroRun_ = 0;
    }
  } else {
    zeroRun_ = 0;
  }
  return b;
}

std::uint32_t NALUnit::readBit() {
  if (bitsLeft_ > 0) {
    --bitsLeft_;
    return (currentByte_ >> bitsLeft_) & 1u;
  }
  currentByte_ = fetchByte();
  bitsLeft_ = 7;
  return (currentByte_ >> 7) & 1u;
}

void NALUnit::skip(std::uint32_t bits) {
  if (bits < bitsLeft_) {
    bitsLeft_ -= bits;
    return;
  }
  bits -= bitsLeft_;
  bitsLeft_ = 0;
  while (bits >= 8) {
    // Fetched rather than jumped over, so that a dropped 03 is not counted as a skipped byte.
    fetchByte();
    bits -= 8;
  }
  if (bits > 0) {
    currentByte_ = fetchByte();
    bitsLeft_ = 8 - bits;
  }
}

std::uint32_t NALUnit::readBits(std::uint32_t bits) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < bits; ++i) value = value << 1 | readBit();
  return value;
}

// 00101 has two leading zeros, then the bits 01: 1 + 3 = 4.
std::uint32_t NALUnit::readUE() {
  std::uint32_t zeros = 0;
  while (readBit() == 0) {
    if (noMoreBits() || zeros >= 31) return 0;  // ran out, or a code too long for 32 bits
    ++zeros;
  }
  return readBits(zeros) + ((1u << zeros) - 1u);
}

std::int32_t NALUnit::readSE() {
  const std::uint32_t v = readUE();
  const auto magnitude = static_cast<std::int32_t>((static_cast<std::uint64_t>(v) + 1) / 2);
  return (v & 1u) ? magnitude : -magnitude;
}
