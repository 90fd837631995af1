/*
 * Keeps idle framebuffers in lists keyed by pixel size, texture options and kind. A fetch takes
 * one from the matching list or makes one, and the last unlock puts it back. Framebuffers in use
 * are not recorded here.
 */
#include "platform/media/gl/GPUFramebufferCache.h"

#include "platform/media/gl/GPUFramebuffer.h"

namespace media {

GPUFramebufferCache::~GPUFramebufferCache() = default;

GPUFramebufferCache::Key GPUFramebufferCache::key(GPUSize size, const GPUTextureOptions& o, bool onlyTexture) {
  return {size.pixelWidth(), size.pixelHeight(), o.minFilter, o.magFilter, o.wrapS, o.wrapT, o.internalFormat, o.format, o.type,
          onlyTexture};
}

std::shared_ptr<GPUFramebuffer> GPUFramebufferCache::fetchFramebufferForSize(GPUSize size, const GPUTextureOptions& options,
                                                                             bool onlyTexture) {
  std::shared_ptr<GPUFramebuffer> framebuffer;
  {
    std::lock_guard lock(mutex_);
    auto found = free_.find(key(size, options, onlyTexture));
    if (found != free_.end() && !found->second.empty()) {
      // The most recently returned one goes out first, with its old pixels.
      framebuffer = std::move(found->second.back());
      found->second.pop_back();
    }
  }
  if (!framebuffer) {
    framebuffer = std::make_shared<GPUFramebuffer>(size, options, onlyTexture);
    // This back link is what unlock() follows; it is empty unless the cache itself is owned by a
    // shared_ptr.
    framebuffer->cache_ = weak_from_this();
    std::lock_guard lock(mutex_);
    ++created_;
  }
  framebuffer->lock();
  return framebuffer;
}

void GPUFramebufferCache::returnFramebufferToCache(std::shared_ptr<GPUFramebuffer> framebuffer) {
  if (!framebuffer) return;
  // Has to build the same key as the fetch, or the framebuffer would not be found again.
  const Key k = key(framebuffer->size(), framebuffer->textureOptions(), framebuffer->missingFramebuffer());
  std::lock_guard lock(mutex_);
  free_[k].push_back(std::move(framebuffer));
}

// Framebuffers in use are unaffected and join the free lists later; created_ does not go down.
void GPUFramebufferCache::purgeAllUnassignedFramebuffers() {
  std::lock_guard lock(mutex_);
  free_.clear();
}

int GPUFramebufferCache::createdCount() const {
  std::lock_guard lock(mutex_);
  return created_;
}

int GPUFramebufferCache::freeCount() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [k, list] : free_) n += static_cast<int>(list.size());
  return n;
}

}  // namespace media
