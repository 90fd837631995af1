#include "main/WindowHost.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "main/X11DisplayLoss.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace {
constexpr int kMouseTouchId = 1;
constexpr double kWheelStep = 40;
constexpr int kMaxWaitMs = 50;
constexpr int kFdSourceWaitMs = 2;
constexpr auto kFrameInterval = std::chrono::milliseconds(16);

ui::TextInput* focusedTextInput() { return dynamic_cast<ui::TextInput*>(ui::Responder::currentFirstResponder()); }

// The open host's handler for a lost X display. Xlib's own default would call exit() on the
// spot, with the program's other threads still running.
std::function<void()>* displayLostHandler = nullptr;
bool* displayLostInOutsideWait = nullptr;

void onDisplayLost() {
  // Inside an SDL call: the main loop may be in its outside wait, which ends here first.
  if (displayLostInOutsideWait && *displayLostInOutsideWait) {
    *displayLostInOutsideWait = false;
    foundation::RunLoop::main().endOutsideWait();
  }
  if (displayLostHandler && *displayLostHandler) (*displayLostHandler)();
  std::exit(1);
}

// The main loop's wake-up from other threads on X11: a counter those threads write and the
// main thread polls beside the X connection. Writing it takes no lock, so a thread that
// wakes the loop never holds one of SDL's or Xlib's (it never calls them). Closed when the
// last waker that holds it is gone.
class WakeCounter {
 public:
  WakeCounter() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeCounter() {
    if (fd_ >= 0) close(fd_);
  }
  WakeCounter(const WakeCounter&) = delete;
  WakeCounter& operator=(const WakeCounter&) = delete;
  int fd() const { return fd_; }
  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
  }
  void drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read_ = read(fd_, &count, sizeof count);
  }

 private:
  int fd_;
};
}  // namespace

struct WindowHost::Impl {
  std::shared_ptr<ui::Window> window;
  double scale = 2;
  SDL_Window* sdlWindow = nullptr;
  SDL_Renderer* sdlRenderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureW = 0, textureH = 0;
  ui::Renderer renderer;
  bool mouseDown = false;
  bool quit = false;
  bool inOutsideWait = false;
  std::function<void()> onDisplayLost;
  Uint32 wakeEvent = SDL_FIRSTEVENT;  // registered by open() where the wake goes through SDL
  std::shared_ptr<WakeCounter> wakeCounter;  // on X11
  int xFd = -1;                              // on X11: the connection's socket

  // Waits up to `waitMs` for an event or a wake-up; true with `e` filled when an event came.
  bool wait(SDL_Event& e, int waitMs) {
    if (!wakeCounter) return SDL_WaitEventTimeout(&e, waitMs) && e.type != wakeEvent;
    if (!x11EventsWaiting(sdlWindow)) {
      pollfd fds[2] = {{xFd, POLLIN, 0}, {wakeCounter->fd(), POLLIN, 0}};
      poll(fds, 2, waitMs);
    }
    wakeCounter->drain();
    // A broken connection shows here as readable: SDL's read meets it on this thread.
    return SDL_PollEvent(&e) != 0;
  }

  explicit Impl(double s) : scale(s), renderer(s) {}

  ui::Point toPoints(int x, int y) const {
    int w = 1, h = 1;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    const ui::Size size = window->bounds().size;
    return {x * size.width / std::max(1, w), y * size.height / std::max(1, h)};
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          mouseDown = true;
          window->sendTouches(ui::TouchPhase::Began, {{kMouseTouchId, toPoints(e.button.x, e.button.y)}});
        }
        break;
      case SDL_MOUSEMOTION:
        if (mouseDown) window->sendTouches(ui::TouchPhase::Moved, {{kMouseTouchId, toPoints(e.motion.x, e.motion.y)}});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown) {
          mouseDown = false;
          window->sendTouches(ui::TouchPhase::Ended, {{kMouseTouchId, toPoints(e.button.x, e.button.y)}});
        }
        break;
      case SDL_MOUSEWHEEL: {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const ui::Point p = toPoints(mx, my);
        const double dx = -e.wheel.x * kWheelStep, dy = -e.wheel.y * kWheelStep;
        for (ui::View* v = window->hitTest(p); v; v = v->superview()) {
          if (auto* sv = dynamic_cast<ui::ScrollView*>(v); sv && sv->scrollByWheel(dx, dy)) break;
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (auto* t = focusedTextInput()) t->insertText(e.text.text);
        break;
      case SDL_TEXTEDITING:
        if (auto* t = focusedTextInput()) {
          if (e.edit.text[0]) t->setMarkedText(e.edit.text);
          else t->unmarkText();
        }
        break;
      case SDL_KEYDOWN: {
        if (e.key.keysym.sym == SDLK_PRINTSCREEN) {
          foundation::NotificationCenter::defaultCenter().post(ui::kApplicationUserDidTakeScreenshotNotification,
                                                               &ui::Application::shared());
          break;
        }
        auto* t = focusedTextInput();
        if (!t) break;
        switch (e.key.keysym.sym) {
          case SDLK_BACKSPACE: t->deleteBackward(); break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER: t->insertText("\n"); break;
          case SDLK_LEFT: t->moveCursor(-1); break;
          case SDLK_RIGHT: t->moveCursor(1); break;
          case SDLK_ESCAPE: window->endEditing(true); break;
          case SDLK_a:
            if (e.key.keysym.mod & KMOD_CTRL) t->selectAll();
            break;
          default: break;
        }
        break;
      }
      default:
        break;
    }
  }

  void present() {
    renderer.render(*window);
    auto image = renderer.image();
    if (!image) return;
    cairo_surface_t* s = image->surface();
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (!texture || w != textureW || h != textureH) {
      if (texture) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
      textureW = w;
      textureH = h;
    }
    if (!texture) return;
    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s));
    SDL_RenderClear(sdlRenderer);
    SDL_RenderCopy(sdlRenderer, texture, nullptr, nullptr);
    SDL_RenderPresent(sdlRenderer);
  }
};

WindowHost::WindowHost(std::shared_ptr<ui::Window> window, double scale) : impl_(std::make_unique<Impl>(scale)) {
  impl_->window = std::move(window);
}

void WindowHost::setDisplayLostHandler(std::function<void()> handler) { impl_->onDisplayLost = std::move(handler); }

WindowHost::~WindowHost() {
  if (displayLostHandler == &impl_->onDisplayLost) {
    displayLostHandler = nullptr;
    displayLostInOutsideWait = nullptr;
  }
  foundation::RunLoop::main().setOutsideWaker(nullptr);
  if (impl_->texture) SDL_DestroyTexture(impl_->texture);
  if (impl_->sdlRenderer) SDL_DestroyRenderer(impl_->sdlRenderer);
  if (impl_->sdlWindow) {
    SDL_DestroyWindow(impl_->sdlWindow);
    SDL_Quit();
  }
}

foundation::Status WindowHost::open(const std::string& title) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return foundation::Error{"host", 1, std::string("SDL_Init: ") + SDL_GetError()};
  const ui::Size size = impl_->window->bounds().size;
  impl_->sdlWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(size.width),
                                      int(size.height), SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl_->sdlWindow) {
    SDL_Quit();
    return foundation::Error{"host", 2, std::string("SDL_CreateWindow: ") + SDL_GetError()};
  }
  impl_->sdlRenderer = SDL_CreateRenderer(impl_->sdlWindow, -1, SDL_RENDERER_ACCELERATED);
  if (!impl_->sdlRenderer) impl_->sdlRenderer = SDL_CreateRenderer(impl_->sdlWindow, -1, SDL_RENDERER_SOFTWARE);
  if (!impl_->sdlRenderer) return foundation::Error{"host", 3, std::string("SDL_CreateRenderer: ") + SDL_GetError()};
  // On X11 a lost display comes to this host's handler.
  displayLostHandler = &impl_->onDisplayLost;
  displayLostInOutsideWait = &impl_->inOutsideWait;
  watchX11DisplayLoss(impl_->sdlWindow, onDisplayLost);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Text input stays on for the whole run: keys typed right after a click into a field, in
  // the same batch of events as the click, still arrive as text (a field that takes the
  // focus turns text input on only after the batch was read, and its first keys were lost).
  // With no field focused the text goes nowhere.
  SDL_StartTextInput();
  impl_->xFd = x11ConnectionFd(impl_->sdlWindow);
  if (impl_->xFd >= 0) {
    auto counter = std::make_shared<WakeCounter>();
    if (counter->fd() >= 0) {
      impl_->wakeCounter = counter;
      foundation::RunLoop::main().setOutsideWaker([counter] { counter->wake(); });
      return {};
    }
  }
  if (const Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1)) {
    impl_->wakeEvent = type;
    // SDL_PushEvent may be called from any thread (off X11, where no lost display parks it).
    foundation::RunLoop::main().setOutsideWaker([type] {
      SDL_Event wake{};
      wake.type = type;
      SDL_PushEvent(&wake);
    });
  }
  return {};
}

void WindowHost::settle() {
  auto& loop = foundation::RunLoop::main();
  for (int i = 0; i < 10; ++i) loop.runOnce(std::chrono::milliseconds(0));
  ui::Window::layoutAllWindows();
  loop.runUntil([] { return ui::detail::Animator::shared().runningCount() == 0; }, std::chrono::seconds(2));
  ui::Window::layoutAllWindows();
}

foundation::Status WindowHost::renderToPng(ui::Window& window, double scale, const std::string& path) {
  settle();
  ui::Renderer renderer(scale);
  renderer.render(window);
  return renderer.writePng(path);
}

int WindowHost::run(const std::string& screenshotPath) {
  auto& loop = foundation::RunLoop::main();
  Impl& m = *impl_;
  if (!screenshotPath.empty()) {
    if (auto s = renderToPng(*m.window, m.scale, screenshotPath); !s) {
      foundation::logError("host", "screenshot: " + s.error().message);
    }
  }
  bool dirty = true;
  auto lastFrame = std::chrono::steady_clock::now() - kFrameInterval;
  while (!m.quit) {
    if (endRequestCheck_ && endRequestCheck_()) break;
    bool ran = loop.runOnce(std::chrono::milliseconds(0));
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      m.handle(e);
      ran = true;
    }
    if (ran || ui::detail::Animator::shared().runningCount() > 0) dirty = true;
    const auto now = std::chrono::steady_clock::now();
    if (dirty && now - lastFrame >= kFrameInterval) {
      ui::Window::layoutAllWindows();
      m.present();
      lastFrame = now;
      dirty = false;
    }
    if (m.quit) break;
    // Sleep until the next timer, the next frame or an event, whichever is first.
    int waitMs = kMaxWaitMs;
    foundation::TimePoint next;
    if (loop.nextFireDate(&next)) {
      const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(next - foundation::Clock::current().now());
      waitMs = int(std::clamp<long long>(until.count(), 0, kMaxWaitMs));
    }
    if (dirty) waitMs = std::min(waitMs, 16);
    // Sockets the loop watches are only looked at between waits here.
    if (loop.hasFdSources()) waitMs = std::min(waitMs, kFdSourceWaitMs);
    // Work posted from other threads (replies, decoded frames) ends the wait.
    if (waitMs > 0 && loop.beginOutsideWait()) {
      m.inOutsideWait = true;
      const bool got = m.wait(e, waitMs);
      if (m.inOutsideWait) loop.endOutsideWait();
      m.inOutsideWait = false;
      if (got) {
        m.handle(e);
        dirty = true;
      }
    }
  }
  return 0;
}
