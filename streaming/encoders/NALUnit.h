#pragma once
// A bit reader over one H.264 NAL unit in memory (not owned): emulation-prevention bytes
// dropped, Exp-Golomb codes decoded. One thread at a time.
#include <cstdint>

class NALUnit {
 public:
  NALUnit() = default;
  NALUnit(const std::uint8_t* start, std::uint32_t count) : start_(start), count_(count) {}
  virtual ~NALUnit() = default;

  const std::uint8_t* start() const { return start_; }
  std::uint32_t count() const { return count_; }
  int type() const { return count_ ? start_[0] & 0x1F : 0; }

  void resetBitState();
  std::uint8_t fetchByte();
  std::uint32_t readBit();
  void skip(std::uint32_t bits);
  std::uint32_t readBits(std::uint32_t bits);
  std::uint32_t readUE();
  std::int32_t readSE();
  bool noMoreBits() const { return byteIndex_ >= count_ && bitsLeft_ == 0; }

 protected:
  const std::uint8_t* start_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t byteIndex_ = 0;
  std::uint32_t bitsLeft_ = 0;
  std::uint8_t currentByte_ = 0;
  std::uint32_t zeroRun_ = 0;
};
