// A window host under load when its X display goes away: one thread posts to the main run
// loop without pause (each post wakes the loop through SDL, as replies and decoded frames
// do), and the display-lost handler says on which thread it ran before the program ends.
// Prints "ready" once the window is open and the posting runs; drive-display-loss.sh kills
// the display then.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "main/WindowHost.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

int main() {
  auto& loop = foundation::RunLoop::main();
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  WindowHost host(window, 1);
  host.setDisplayLostHandler([] {
    std::printf("display lost on %s\n", foundation::RunLoop::isMainThread() ? "the main thread" : "another thread");
    std::fflush(nullptr);
    std::_Exit(foundation::RunLoop::isMainThread() ? 1 : 3);
  });
  if (auto s = host.open("kwl-probe"); !s) {
    std::printf("no window: %s\n", s.error().message.c_str());
    return 2;
  }
  for (int i = 0; i < 4; ++i) {
    std::thread([&loop] {
      for (;;) {
        loop.async([] {});
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // the pace of a busy program
      }
    }).detach();
  }
  std::printf("ready\n");
  std::fflush(nullptr);
  return host.run("");
}
