#include "platform/media/PixelBufferPool.h"

#include <algorithm>

#include "platform/media/PixelBuffer.h"

namespace media {

PixelBufferPool::PixelBufferPool(int width, int height, int capacity)
    : width_(width), height_(height), capacity_(static_cast<std::size_t>(std::max(capacity, 1))) {}

PixelBufferPool::~PixelBufferPool() = default;

std::shared_ptr<PixelBuffer> PixelBufferPool::create() {
  std::lock_guard lock(mutex_);
  // A count of 1 means only the pool holds it; nobody else can take a new reference to it,
  // so the answer cannot change under us.
  for (auto& buffer : buffers_) {
    if (buffer.use_count() == 1) return buffer;
  }
  auto buffer = std::make_shared<PixelBuffer>(width_, height_);
  if (buffers_.size() < capacity_) buffers_.push_back(buffer);
  return buffer;
}

int PixelBufferPool::pooledCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(buffers_.size());
}

}  // namespace media
