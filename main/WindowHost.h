#pragma once
// Shows a toolkit window in an SDL2 window and feeds it input: the left mouse button is a
// finger (press, move, release become touches, so taps, pans, swipes and long presses
// work), the wheel scrolls the scroll view under the pointer, keys and typed or input-method
// text go to the first responder, closing the window quits. The main run loop and SDL's
// event queue are served by one loop that sleeps until the next timer or event and redraws
// when something ran. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Error.h"

namespace ui {
class Window;
}

class WindowHost {
 public:
  WindowHost(std::shared_ptr<ui::Window> window, double scale);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  foundation::Status open(const std::string& title);
  // Called on the main thread when the connection to the X display is lost (the X server
  // ended, the desktop session closed): no SDL call may follow. It must end the process
  // (returning ends it with status 1). Set before open().
  void setDisplayLostHandler(std::function<void()> handler);
  // Asked in every turn of run(): true ends it as a closed window does. SDL's own handling
  // of SIGTERM and SIGINT is left out; the program catches them itself (this check reads what
  // it caught). Set before open().
  void setEndRequestCheck(bool (*check)()) { endRequestCheck_ = check; }
  // Runs until the window is closed. When `screenshotPath` is not empty, the first settled
  // frame is also written there as PNG.
  int run(const std::string& screenshotPath);

  // Lets start-up work and animations finish (bounded), then renders the window to PNG.
  // Needs no display.
  static foundation::Status renderToPng(ui::Window& window, double scale, const std::string& path);
  static void settle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool (*endRequestCheck_)() = nullptr;
};
