#pragma once
// A BGRA picture in memory (8 bits per channel, blue first), rows padded to 64 bytes.
// Any thread; one writer at a time.
#include <cstdint>
#include <vector>

namespace media {

class PixelBuffer {
 public:
  PixelBuffer(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerRow() const { return bytesPerRow_; }
  std::uint8_t* baseAddress() { return data_.data(); }
  const std::uint8_t* baseAddress() const { return data_.data(); }

 private:
  int width_;
  int height_;
  int bytesPerRow_;
  std::vector<std::uint8_t> data_;
};

}  // namespace media
