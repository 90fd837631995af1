#pragma once
// Pictures of one size that are used again once nobody holds them any more, so a steady
// stream of frames allocates nothing after the first few. Holds at most `capacity`
// pictures; beyond that it hands out new ones that are not kept. Any thread.
#include <memory>
#include <mutex>
#include <vector>

namespace media {

class PixelBuffer;

class PixelBufferPool {
 public:
  PixelBufferPool(int width, int height, int capacity = 6);
  ~PixelBufferPool();

  // A picture nobody else holds (its old pixels are left as they were).
  std::shared_ptr<PixelBuffer> create();
  int width() const { return width_; }
  int height() const { return height_; }
  int pooledCount() const;

 private:
  int width_;
  int height_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PixelBuffer>> buffers_;
};

}  // namespace media
