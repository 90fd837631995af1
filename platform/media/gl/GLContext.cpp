/*
 * Creates OpenGL ES 2 contexts that need no window, all on one EGL display that is opened at first
 * use and kept for the process. create makes the context, plus a tiny pbuffer where EGL cannot do
 * without a surface, and the first context that can be made current also supplies the renderer's
 * name. available and softwareRenderer rest on create and remember their first answer. A context
 * is current per thread, so makeCurrent has to run on the thread that will issue GL calls.
 */
#include "platform/media/gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>
#include <mutex>

#include "platform/foundation/Log.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif
#ifndef EGL_NO_CONFIG_KHR
#define EGL_NO_CONFIG_KHR ((EGLConfig)0)
#endif

namespace media {

namespace {

struct Display {
  EGLDisplay display = EGL_NO_DISPLAY;
  bool noConfig = false;     // EGL_KHR_no_config_context
  bool surfaceless = false;  // EGL_KHR_surfaceless_context
  EGLConfig config = nullptr;
  std::string error;
  std::string renderer;
};

// Matches whole words only, so a name that is merely the beginning of a longer extension's name
// does not count. A null list has no extensions.
bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

bool initialise(Display& d, EGLDisplay candidate) {
  if (candidate == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  // Must come first: a display's extensions and configurations can be queried only once it is
  // initialised.
  if (!eglInitialize(candidate, &major, &minor)) return false;
  const char* ext = eglQueryString(candidate, EGL_EXTENSIONS);
  d.display = candidate;
  d.noConfig = hasExtension(ext, "EGL_KHR_no_config_context") || hasExtension(ext, "EGL_MESA_configless_context");
  d.surfaceless = hasExtension(ext, "EGL_KHR_surfaceless_context");
  const EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                          EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
  EGLint count = 0;
  // Having no configuration is not yet a failure, since a display with noConfig can create
  // contexts without one.
  if (eglChooseConfig(candidate, attrs, &d.config, 1, &count) != EGL_TRUE || count < 1) d.config = nullptr;
  return d.noConfig || d.config != nullptr;
}

Display& display() {
  static Display* d = [] {
    auto* out = new Display;  // lives as long as the process: contexts may outlive statics
    // Asked without a display, this gives the client's extensions, or null where EGL does not
    // support the question; hasExtension takes null as none.
    const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    bool ok = false;
    if (hasExtension(clientExt, "EGL_MESA_platform_surfaceless")) {
      auto getPlatformDisplay =
          reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
      // The surfaceless platform goes first because it needs no window system; the default display
      // is the fallback.
      if (getPlatformDisplay) ok = initialise(*out, getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    }
    if (!ok) ok = initialise(*out, eglGetDisplay(EGL_DEFAULT_DISPLAY));
    if (!ok) {
      // initialise may have stored a display before it failed. create recognises the failure by
      // EGL_NO_DISPLAY, so it is reset here.
      out->display = EGL_NO_DISPLAY;
      out->error = "EGL could not be initialised (no surfaceless or default display; EGL error 0x" +
                   [] { char b[16]; std::snprintf(b, sizeof b, "%X", eglGetError()); return std::string(b); }() + ")";
      foundation::logWarning("GLContext", out->error);
      return out;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    return out;
  }();
  return *d;
}

}  // namespace

struct GLContext::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;  // a 1x1 pbuffer when surfaceless contexts are missing
};

GLContext::GLContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GLContext::~GLContext() {
  if (!impl_) return;
  // EGL puts off destroying a context for as long as it is current, so it is released from this
  // thread first.
  if (eglGetCurrentContext() == impl_->context) eglMakeCurrent(impl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (impl_->surface != EGL_NO_SURFACE) eglDestroySurface(impl_->display, impl_->surface);
  if (impl_->context != EGL_NO_CONTEXT) eglDestroyContext(impl_->display, impl_->context);
}

std::shared_ptr<GLContext> GLContext::create(const GLContext* shareWith, std::string* error) {
  Display& d = display();
  auto fail = [&](std::string why) -> std::shared_ptr<GLContext> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (d.display == EGL_NO_DISPLAY) return fail(d.error);
  static std::mutex eglMutex;
  // One create at a time, the first-time lookup of the renderer's name included.
  std::lock_guard lock(eglMutex);
  // The bound API belongs to the thread, and display() binds it only on the thread that got there
  // first.
  eglBindAPI(EGL_OPENGL_ES_API);
  auto impl = std::make_unique<Impl>();
  impl->display = d.display;
  const EGLint contextAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLConfig config = d.noConfig ? EGL_NO_CONFIG_KHR : d.config;
  // With `shareWith`, objects such as textures and buffers are visible in both contexts.
  impl->context = eglCreateContext(d.display, config, shareWith ? shareWith->impl_->context : EGL_NO_CONTEXT, contextAttrs);
  if (impl->context == EGL_NO_CONTEXT) {
    char b[64];
    std::snprintf(b, sizeof b, "eglCreateContext failed (0x%X)", eglGetError());
    return fail(b);
  }
  if (!d.surfaceless) {
    if (!d.config) return fail("no pbuffer configuration and no surfaceless contexts");
    const EGLint pbufferAttrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    impl->surface = eglCreatePbufferSurface(d.display, d.config, pbufferAttrs);
    if (impl->surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface failed");
  }
  auto context = std::shared_ptr<GLContext>(new GLContext(std::move(impl)));
  // glGetString needs a current context, so the new one is made current for a moment and the
  // caller's context and surfaces are put back afterwards. If that fails the name stays empty and
  // the next create tries again.
  if (d.renderer.empty()) {
    const EGLContext previous = eglGetCurrentContext();
    const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW), previousRead = eglGetCurrentSurface(EGL_READ);
    if (context->makeCurrent()) {
      const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      d.renderer = r ? r : "unknown";
      eglMakeCurrent(d.display, previousDraw, previousRead, previous);
    }
  }
  return context;
}

bool GLContext::available(std::string* why) {
  static std::string error;
  // Probes once, with a context that is dropped straight away. A failure is remembered too, so
  // later calls do not try again.
  static const bool ok = [] { return create(nullptr, &error) != nullptr; }();
  if (!ok && why) *why = error;
  return ok;
}

bool GLContext::makeCurrent() {
  // Saves a needless eglMakeCurrent, which would flush the context.
  if (eglGetCurrentContext() == impl_->context) return true;
  return eglMakeCurrent(impl_->display, impl_->surface, impl_->surface, impl_->context) == EGL_TRUE;
}

bool GLContext::isCurrent() const { return eglGetCurrentContext() == impl_->context; }

void GLContext::clearCurrent() {
  // Releases whichever context is current on the calling thread, not just this object's.
  const EGLDisplay d = eglGetCurrentDisplay();
  if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::string GLContext::rendererName() { return display().renderer; }

bool GLContext::isSoftwareRendererName(const std::string& name) {
  // Searched for anywhere in the name, as drivers add details such as versions around it.
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (name.find(software) != std::string::npos) return true;
  }
  return false;
}

bool GLContext::softwareRenderer() {
  // available() has to come first: it creates the context that fills in the renderer's name.
  // Without GL the answer is false.
  static const bool software = available() && isSoftwareRendererName(rendererName());
  return software;
}

}  // namespace media
