#include "main/X11DisplayLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <unistd.h>

namespace {
void (*lostHandler)() = nullptr;
std::thread::id mainThread;
std::atomic<bool> lost{false};

constexpr long kOtherThreadWaitMs = 1500;

int onIOError(Display*) {
  lost.store(true);
  if (std::this_thread::get_id() != mainThread) {
    // The end belongs to the main thread, which meets the same broken connection in its
    // next X call. This thread touches nothing the end tears down while it waits, and never
    // returns into Xlib (which would exit the process from here). It may hold a lock of
    // SDL's or Xlib's the main thread needs to get there, so the wait is bounded: past it the
    // process ends from here, without the orderly end.
    constexpr char kNote[] = "kwl: the X display was lost on a thread other than the main one; ending\n";
    timespec step{0, 10'000'000};
    for (long waited = 0; waited < kOtherThreadWaitMs; waited += 10) nanosleep(&step, nullptr);
    [[maybe_unused]] const auto written = write(2, kNote, sizeof kNote - 1);
    _exit(1);
  }
  if (lostHandler) lostHandler();
  std::exit(1);
}

Display* x11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}
}  // namespace

bool x11DisplayLost() { return lost.load(); }

bool watchX11DisplayLoss(SDL_Window* window, void (*onLost)()) {
  if (!x11Display(window)) return false;
  // One libX11 serves SDL and this program, so the handler is the process's own; set after
  // SDL made its window, SDL's set-up cannot replace it.
  lostHandler = onLost;
  mainThread = std::this_thread::get_id();
  XSetIOErrorHandler(onIOError);
  // Xlib's write to a connection the server closed would otherwise end the process by
  // SIGPIPE before any read meets the loss; ignored, the write fails and the handler runs.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

int x11ConnectionFd(SDL_Window* window) {
  Display* display = x11Display(window);
  return display ? ConnectionNumber(display) : -1;
}

bool x11EventsWaiting(SDL_Window* window) {
  Display* display = x11Display(window);
  return display && XEventsQueued(display, QueuedAlready) > 0;
}
