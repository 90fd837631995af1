#pragma once
// An OpenGL ES 2 context without a window: EGL on Mesa's surfaceless platform (llvmpipe
// where there is no GPU), falling back to the default display. Contexts made with a
// `shareWith` context share its textures, buffers and programs (framebuffer objects stay
// per context). A context may be current on one thread at a time.
// create/available: any thread. makeCurrent: the thread that will use it.
#include <memory>
#include <string>

namespace media {

class GLContext {
 public:
  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // A new context, on `shareWith`'s share group when given; null with `error` filled when
  // EGL cannot give one on this machine.
  static std::shared_ptr<GLContext> create(const GLContext* shareWith, std::string* error = nullptr);
  // Whether contexts can be made at all (tested once per process); `why` says what failed.
  static bool available(std::string* why = nullptr);

  // Makes this context current on the calling thread (a no-op when it already is).
  bool makeCurrent();
  bool isCurrent() const;
  // Releases whatever context is current on the calling thread.
  static void clearCurrent();

  // "llvmpipe (LLVM ...)" and the like, read when the first context was made.
  static std::string rendererName();
  // Whether a renderer name is one of Mesa's software rasterisers (llvmpipe, softpipe,
  // swrast), which draw on the processor's cores.
  static bool isSoftwareRendererName(const std::string& name);
  // Whether this machine's contexts are drawn by a software rasteriser; false without GL.
  static bool softwareRenderer();

 private:
  struct Impl;
  explicit GLContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace media
