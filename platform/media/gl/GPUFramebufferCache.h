#pragma once
// Hands out framebuffers (or bare textures) of a size and texture options, making new ones
// only when none of that kind is free, and takes them back when their last user unlocks
// them. fetch: on the queue of the owning processing context. returnFramebufferToCache:
// any thread.
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/media/gl/GPUTypes.h"

namespace media {

class GPUFramebuffer;

class GPUFramebufferCache : public std::enable_shared_from_this<GPUFramebufferCache> {
 public:
  GPUFramebufferCache() = default;
  ~GPUFramebufferCache();

  // A framebuffer locked once for the caller.
  std::shared_ptr<GPUFramebuffer> fetchFramebufferForSize(GPUSize size, const GPUTextureOptions& options,
                                                          bool onlyTexture);
  void returnFramebufferToCache(std::shared_ptr<GPUFramebuffer> framebuffer);
  // Drops the free framebuffers (on the owning queue, so that their GL names go too).
  void purgeAllUnassignedFramebuffers();

  // How many framebuffers were ever made, and how many are free now (for tests and logs).
  int createdCount() const;
  int freeCount() const;

 private:
  using Key = std::tuple<int, int, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, bool>;
  static Key key(GPUSize size, const GPUTextureOptions& options, bool onlyTexture);
  mutable std::mutex mutex_;
  std::map<Key, std::vector<std::shared_ptr<GPUFramebuffer>>> free_;
  int created_ = 0;
};

}  // namespace media
