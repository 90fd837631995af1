#pragma once
// A GL context with a serial queue of its own: all GL work for the context runs on that
// queue, with the context current. The shared processing context is the pipeline's; other
// processing contexts share its GL objects (textures, programs) and each has its own queue,
// framebuffer cache and program cache. When EGL is not usable, isValid() is false and the
// stages built on the context do no GL work.
// Any thread: runSynchronously/runAsynchronously (run at once when already on the queue).
// On the context's queue only: useAsCurrentContext, programForVertexShaderString,
// setContextShaderProgram, framebufferCache().fetch...
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace foundation {
class SerialQueue;
}

namespace media {

class GLContext;
class GLProgram;
class GPUFramebufferCache;

class GPUProcessingContext {
 public:
  // `shareGroupOf` null: a context of its own share group.
  explicit GPUProcessingContext(std::string queueLabel, GPUProcessingContext* shareGroupOf = nullptr);
  ~GPUProcessingContext();
  GPUProcessingContext(const GPUProcessingContext&) = delete;
  GPUProcessingContext& operator=(const GPUProcessingContext&) = delete;

  // The pipeline's context, made once, on the queue "GPU Processing Queue".
  static GPUProcessingContext& sharedImageProcessingContext();
  // A new context on the shared context's share group, with its own queue.
  static std::shared_ptr<GPUProcessingContext> makeSharingContext(std::string queueLabel);
  // Waits until the shared context's queue has run what was put on it (nothing when the
  // shared context was never made). Not on that queue.
  static void drainSharedQueue();

  bool isValid() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }

  // False when the context cannot be made current (or there is none): the caller draws
  // nothing then.
  bool useAsCurrentContext();
  // False, with nothing changed, when the context cannot be made current.
  bool setContextShaderProgram(GLProgram* program);
  GLProgram* currentShaderProgram() const { return currentProgram_; }

  foundation::SerialQueue& contextQueue() { return *queue_; }
  bool isOnContextQueue() const;
  void runSynchronously(const std::function<void()>& task);
  void runAsynchronously(std::function<void()> task);

  GPUFramebufferCache& framebufferCache() { return *cache_; }
  // The program cache: one program per pair of texts (not linked yet when new).
  std::shared_ptr<GLProgram> programForVertexShaderString(const std::string& vertexShader,
                                                          const std::string& fragmentShader);

  // GL textures over pixel buffers without a copy: not on this platform, so frames go up
  // with glTexImage2D and come back with glReadPixels.
  static bool supportsFastTextureUpload() { return false; }

 private:
  std::shared_ptr<GLContext> context_;
  std::string error_;
  std::unique_ptr<foundation::SerialQueue> queue_;
  std::shared_ptr<GPUFramebufferCache> cache_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<GLProgram>> programs_;
  GLProgram* currentProgram_ = nullptr;
};

}  // namespace media
