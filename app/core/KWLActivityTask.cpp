/*
 * Makes one delayed call by turning a run loop on the calling thread until a timer fires or a
 * cancel is seen. Two atomic flags end the wait: didDisconnect_ once the timer has fired,
 * cancelled_ when another thread gives up.
 */
#include "app/core/KWLActivityTask.h"

#include <memory>

#include "platform/foundation/Json.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

// The task alone owns this value; its atomic members make it uncopyable, so the pointer is deleted
// only once.
KWLActivityTask::KWLActivityTask() : taskValue_(new foundation::Value) {}
KWLActivityTask::~KWLActivityTask() { delete taskValue_; }

const foundation::Value& KWLActivityTask::taskValue() const { return *taskValue_; }
void KWLActivityTask::setTaskValue(foundation::Value v) { *taskValue_ = std::move(v); }

void KWLActivityTask::main() {
  std::unique_ptr<foundation::RunLoop> ownLoop;
  foundation::RunLoop* loop = foundation::RunLoop::current();
  if (!loop) {
    ownLoop = std::make_unique<foundation::RunLoop>("KWLActivityTask");
    loop = ownLoop.get();
  }
  // The delay is computed in single precision, as the task has always done.
  const float delaySeconds = static_cast<float>(millisecond_) / 1000.0f;
  auto timer = foundation::Timer::scheduled(
      foundation::seconds(delaySeconds), false,
      [this](foundation::Timer&) {
        if (taskBlock_ && !isCancelled()) taskBlock_(*taskValue_);
        // Set last, so the wait ends only after the block has returned. main() does not reset it,
        // so a second run returns without calling the block unless setDidDisconnect(false) comes
        // first.
        didDisconnect_.store(true);
      },
      foundation::RunLoopMode::Default, loop);
  while (!didDisconnect_.load() && !isCancelled()) {
    loop->runOnce(std::chrono::milliseconds(100));
  }
  // After a cancel the timer may still be pending on the thread's loop; its callback holds this
  // and must not fire once the task is gone.
  timer->invalidate();
}

void KWLActivityTask::cancel() { cancelled_.store(true); }
