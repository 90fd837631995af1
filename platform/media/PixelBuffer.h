#pragma once
// A BGRA picture in memory (8 bits per channel, blue first), rows padded to 64 bytes, or
// rows of memory that someone else owns (wrapped, not copied; `release` runs when the
// picture goes). Any thread; one writer at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace media {

class PixelBuffer {
 public:
  PixelBuffer(int width, int height);
  // Wraps `bytes` (height rows, bytesPerRow apart); the caller keeps them alive until
  // `release` runs (or as long as the picture lives when it is empty).
  PixelBuffer(int width, int height, int bytesPerRow, std::uint8_t* bytes, std::function<void()> release = {});
  ~PixelBuffer();
  // Copies hold their own rows (a copy of wrapped memory owns a copy of it).
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int bytesPerRow() const { return bytesPerRow_; }
  std::size_t dataSize() const { return static_cast<std::size_t>(bytesPerRow_) * static_cast<std::size_t>(height_); }
  std::uint8_t* baseAddress() { return base_; }
  const std::uint8_t* baseAddress() const { return base_; }

 private:
  int width_;
  int height_;
  int bytesPerRow_;
  std::vector<std::uint8_t> data_;
  std::uint8_t* base_ = nullptr;
  std::function<void()> release_;
};

}  // namespace media
