/*
 * Builds timers that run a plain function, wrapped in an action that ignores the timer passed to
 * it. One entry point leaves scheduling to foundation::Timer; the other creates the timer and adds
 * it to the main run loop itself, directly or through a queued task.
 */
#include "app/core/NSTimer+KWLBlockSupport.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace {
foundation::Timer::Action wrap(std::function<void()> block) {
  return [block = std::move(block)](foundation::Timer&) {
    // Calling an empty std::function would throw, so a timer without one fires and does nothing.
    if (block) block();
  };
}
}  // namespace

std::shared_ptr<foundation::Timer> kwl_scheduledTimerWithTimeInterval(double seconds, std::function<void()> block,
                                                                     bool repeats) {
  return foundation::Timer::scheduled(foundation::seconds(seconds), repeats, wrap(std::move(block)),
                                      foundation::RunLoopMode::Default);
}

std::shared_ptr<foundation::Timer> kwl_scheduledTimerInCommonModesWithTimeInterval(double seconds,
                                                                                  std::function<void()> block,
                                                                                  bool repeats) {
  auto timer = std::make_shared<foundation::Timer>(foundation::seconds(seconds), repeats, wrap(std::move(block)),
                                                   foundation::RunLoopMode::Common);
  auto& main = foundation::RunLoop::main();
  if (main.isCurrent()) {
    main.addTimer(timer);
  } else {
    main.async([timer] {
      // The caller already holds the timer and may have invalidated it before this task runs.
      if (timer->isValid()) foundation::RunLoop::main().addTimer(timer);
    });
  }
  return timer;
}
