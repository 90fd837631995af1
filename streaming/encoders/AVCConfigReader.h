#pragma once
// The first SPS and PPS of an AVC decoder configuration record ("avcC"). The units point
// into the record's bytes, which the caller keeps alive. One thread at a time.
#include <cstdint>

#include "streaming/encoders/NALUnit.h"

class AVCConfigReader {
 public:
  AVCConfigReader(const std::uint8_t* record, std::uint32_t count);
  const NALUnit& sps() const { return sps_; }
  const NALUnit& pps() const { return pps_; }
  int lengthSize() const { return lengthSize_; }

 private:
  int lengthSize_ = 0;
  NALUnit sps_;
  NALUnit pps_;
};
