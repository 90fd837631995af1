#pragma once
// A delayed call that occupies the thread that runs it: main() waits `millisecond` on a
// one-shot timer of the thread's run loop, then calls taskBlock(taskValue) unless the
// task was cancelled. Set the properties before main(); cancel() from any thread.
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>

#include "platform/foundation/Value.h"

class KWLActivityTask {
 public:
  KWLActivityTask();
  ~KWLActivityTask();

  bool didDisconnect() const { return didDisconnect_.load(); }
  void setDidDisconnect(bool v) { didDisconnect_.store(v); }
  double millisecond() const { return millisecond_; }
  void setMillisecond(double ms) { millisecond_ = ms; }
  const foundation::Value& taskValue() const;
  void setTaskValue(foundation::Value v);
  void setTaskBlock(std::function<void(const foundation::Value&)> block) { taskBlock_ = std::move(block); }

  // Runs the delayed call on the calling thread (its run loop, or a loop of its own).
  void main();
  // The waiting main() notices within 0.1 s and returns without calling the block.
  void cancel();
  bool isCancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> didDisconnect_{false};
  std::atomic<bool> cancelled_{false};
  double millisecond_ = 0;
  foundation::Value* taskValue_;
  std::function<void(const foundation::Value&)> taskBlock_;
};
