#pragma once
// A texture of a given size and options, with a framebuffer object around it unless it is
// a bare texture. Framebuffers come from a GPUFramebufferCache locked once; every user locks
// it while it needs it and unlocks it after; at the last unlock it goes back to its cache.
// GL calls: only on the queue of the processing context that made it. lock/unlock: any thread.
#include <memory>
#include <mutex>

#include "platform/media/gl/GPUTypes.h"

namespace media {

class GPUFramebufferCache;

class GPUFramebuffer : public std::enable_shared_from_this<GPUFramebuffer> {
 public:
  // Creates the GL objects on the current context.
  GPUFramebuffer(GPUSize size, GPUTextureOptions options, bool onlyTexture);
  ~GPUFramebuffer();
  GPUFramebuffer(const GPUFramebuffer&) = delete;
  GPUFramebuffer& operator=(const GPUFramebuffer&) = delete;

  GPUSize size() const { return size_; }
  const GPUTextureOptions& textureOptions() const { return options_; }
  bool missingFramebuffer() const { return onlyTexture_; }
  unsigned texture() const { return texture_; }
  unsigned framebuffer() const { return framebuffer_; }

  // Binds the framebuffer object and sets the viewport to its size.
  void activateFramebuffer();

  void lock();
  void unlock();
  int lockCount() const;
  // A framebuffer that never goes back to a cache (its owner keeps it).
  void disableReferenceCounting();

  // Whether level 0 of the texture was defined with the current size (uploads that keep
  // the size then replace the pixels only).
  bool textureStorageDefined() const { return storageDefined_; }
  void setTextureStorageDefined(bool on) { storageDefined_ = on; }

 private:
  friend class GPUFramebufferCache;
  GPUSize size_;
  GPUTextureOptions options_;
  bool onlyTexture_;
  unsigned texture_ = 0;
  unsigned framebuffer_ = 0;
  bool storageDefined_ = false;
  mutable std::mutex mutex_;
  int lockCount_ = 0;
  bool referenceCounting_ = true;
  std::weak_ptr<GPUFramebufferCache> cache_;
};

}  // namespace media
