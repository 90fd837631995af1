/*
 * Owns a GL texture and, unless it is a bare texture, the framebuffer object that renders into it.
 * A lock count tracks its users, and the unlock that brings it to zero hands the object back to
 * the cache that made it.
 */
#include "platform/media/gl/GPUFramebuffer.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "platform/foundation/Log.h"
#include "platform/media/gl/GPUFramebufferCache.h"

namespace media {

// A bare texture gets no storage here; textureStorageDefined() stays false until an upload defines
// it. Unit 1 is left active, and a new framebuffer object is left bound.
GPUFramebuffer::GPUFramebuffer(GPUSize size, GPUTextureOptions options, bool onlyTexture)
    : size_(size), options_(options), onlyTexture_(onlyTexture) {
  glActiveTexture(GL_TEXTURE1);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(options.minFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(options.magFilter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(options.wrapS));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(options.wrapT));
  if (!onlyTexture) {
    // A render target: GLES wants the same internal and data format, so it is RGBA storage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.pixelWidth(), size.pixelHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    storageDefined_ = true;
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      foundation::logWarning("GPUFramebuffer", "framebuffer incomplete");
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

GPUFramebuffer::~GPUFramebuffer() {
  // GL names can only be deleted with a context of their share group current; the caches
  // that own framebuffers destroy them on their context's queue.
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
}

// A bare texture has framebuffer name 0, so calling this on one would bind the default
// framebuffer.
void GPUFramebuffer::activateFramebuffer() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, size_.pixelWidth(), size_.pixelHeight());
}

void GPUFramebuffer::lock() {
  std::lock_guard lock(mutex_);
  if (referenceCounting_) ++lockCount_;
}

// A fetched framebuffer starts at 1; two targets make it 3, the stage's unlock leaves 2, and the
// second target's unlock reaches 0 and returns it. If the cache is gone, nothing is returned and
// the object lives as long as its shared pointers.
void GPUFramebuffer::unlock() {
  std::shared_ptr<GPUFramebufferCache> cache;
  {
    std::lock_guard lock(mutex_);
    if (!referenceCounting_) return;
    if (lockCount_ <= 0) {
      foundation::logWarning("GPUFramebuffer", "unlocked more often than locked");
      return;
    }
    if (--lockCount_ > 0) return;
    cache = cache_.lock();
  }
  // Called after mutex_ is released, so this mutex and the cache's are not held together.
  if (cache) cache->returnFramebufferToCache(shared_from_this());
}

int GPUFramebuffer::lockCount() const {
  std::lock_guard lock(mutex_);
  return lockCount_;
}

// From here on lock() and unlock() do nothing and the count stays as it was.
void GPUFramebuffer::disableReferenceCounting() {
  std::lock_guard lock(mutex_);
  referenceCounting_ = false;
}

}  // namespace media
