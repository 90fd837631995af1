// A window host under load when its X display goes away: POSTERS threads (4 unless given)
// post to the main run loop every PACE microseconds (50 unless given; each post may wake the
// loop, as replies and decoded frames do), a timer makes the loop wait a millisecond at a
// time, and the display-lost handler says on which thread it ran before the program ends.
// Prints "ready" once the window is open and the posting runs; drive-display-loss.sh kills
// the display then. The handler prints the wall clock's time (ms since the epoch) it ran at.
// With a third argument "sdl" the posters also push SDL events themselves, as a library
// thread that touches the display would: one of them may then meet the lost display inside
// SDL while holding its locks, and the program must still end within 2 s.
//   kwl_display_loss_probe [POSTERS [PACE [sdl]]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include <SDL.h>

#include "main/WindowHost.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Window.h"

int main(int argc, char** argv) {
  const int posters = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 16) : 4;
  const int paceUs = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 1000) : 50;
  const bool throughSdl = argc > 3 && std::string_view(argv[3]) == "sdl";
  auto& loop = foundation::RunLoop::main();
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  WindowHost host(window, 1);
  host.setDisplayLostHandler([] {
    // The wall clock's time when the handler ran, which the drive compares with the kill's:
    // how long the program took to notice, apart from how long the system takes to end it.
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    std::printf("display lost on %s at %lld ms\n",
                foundation::RunLoop::isMainThread() ? "the main thread" : "another thread", static_cast<long long>(at));
    std::fflush(nullptr);
    std::_Exit(foundation::RunLoop::isMainThread() ? 1 : 3);
  });
  if (auto s = host.open("kwl-probe"); !s) {
    std::printf("no window: %s\n", s.error().message.c_str());
    return 2;
  }
  auto tick = foundation::Timer::scheduled(std::chrono::milliseconds(1), true, [](foundation::Timer&) {});
  for (int i = 0; i < posters; ++i) {
    std::thread([&loop, paceUs, throughSdl] {
      for (;;) {
        loop.async([] {});
        if (throughSdl) {
          SDL_Event wake{};
          wake.type = SDL_USEREVENT;
          SDL_PushEvent(&wake);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(paceUs));
      }
    }).detach();
  }
  std::printf("ready\n");
  std::fflush(nullptr);
  return host.run("");
}
