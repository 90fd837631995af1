#include "main/X11DisplayLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {
void (*lostHandler)() = nullptr;
std::thread::id mainThread;
std::atomic<bool> lost{false};

int onIOError(Display*) {
  lost.store(true);
  if (std::this_thread::get_id() != mainThread) {
    // The end belongs to the main thread, which meets the same broken connection in its
    // next SDL call. This thread holds no lock of Xlib's here and touches nothing the end
    // tears down while it waits; returning would let Xlib exit the process from here.
    for (;;) pause();
  }
  if (lostHandler) lostHandler();
  std::exit(1);
}
}  // namespace

bool x11DisplayLost() { return lost.load(); }

bool watchX11DisplayLoss(SDL_Window* window, void (*onLost)()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // One libX11 serves SDL and this program, so the handler is the process's own; set after
  // SDL made its window, SDL's set-up cannot replace it.
  lostHandler = onLost;
  mainThread = std::this_thread::get_id();
  XSetIOErrorHandler(onIOError);
  return true;
}
