#pragma once
// Reads the leading fields of a sequence parameter set. One thread at a time.
#include <cstdint>

#include "streaming/encoders/NALUnit.h"

class SPSReader : public NALUnit {
 public:
  SPSReader() = default;
  // False for an empty unit, another NAL type, an unknown picture-order-count type, or a
  // picture wider or taller than 2000 pixels.
  bool parse(const NALUnit& unit);

  int profile() const { return profile_; }
  int compatibility() const { return compatibility_; }
  int level() const { return level_; }
  int frameBits() const { return frameBits_; }
  int pocType() const { return pocType_; }
  int pocLSBBits() const { return pocLSBBits_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool frameOnly() const { return frameOnly_; }

 private:
  int profile_ = 0;
  int compatibility_ = 0;
  int level_ = 0;
  int frameBits_ = 0;
  int pocType_ = 0;
  int pocLSBBits_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool frameOnly_ = false;
};
