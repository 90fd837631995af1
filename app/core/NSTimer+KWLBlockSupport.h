#pragma once
// Timers that call a function. The caller keeps the timer and invalidates it to stop it;
// the timer holds the function until then.
#include <functional>
#include <memory>

#include "platform/foundation/Timer.h"

// On the current thread's run loop (else the main one), default mode. The thread of that loop.
std::shared_ptr<foundation::Timer> kwl_scheduledTimerWithTimeInterval(double seconds, std::function<void()> block,
                                                                     bool repeats);
// On the main run loop in the common modes, so it also fires while the user drags a
// list. Any thread.
std::shared_ptr<foundation::Timer> kwl_scheduledTimerInCommonModesWithTimeInterval(double seconds,
                                                                                  std::function<void()> block,
                                                                                  bool repeats);
