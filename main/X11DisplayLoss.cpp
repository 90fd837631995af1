#include "main/X11DisplayLoss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace {
void (*lostHandler)() = nullptr;

int onIOError(Display*) {
  if (lostHandler) lostHandler();
  std::exit(1);
}
}  // namespace

bool watchX11DisplayLoss(SDL_Window* window, void (*onLost)()) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // One libX11 serves SDL and this program, so the handler is the process's own; set after
  // SDL made its window, SDL's set-up cannot replace it.
  lostHandler = onLost;
  XSetIOErrorHandler(onIOError);
  return true;
}
