#pragma once
// The receiving end of one subscription. It keeps the signal grammar: any number of values,
// then at most one error or completion; nothing after that, and nothing after the
// subscription was disposed of. Events of one subscription come one at a time.
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "platform/rx/Error.h"

namespace rx {

template <class T>
class Observer {
 public:
  using NextFn = std::function<void(const T&)>;
  using ErrorFn = std::function<void(const Error&)>;
  using CompletedFn = std::function<void()>;

  Observer(NextFn next, ErrorFn error, CompletedFn completed)
      : next_(std::move(next)), error_(std::move(error)), completed_(std::move(completed)) {}

  void sendNext(const T& value) const {
    if (!stopped_.load() && next_) next_(value);
  }
  void sendError(const Error& error) {
    if (stopped_.exchange(true)) return;
    auto fn = std::move(error_);
    error_ = nullptr;
    if (fn) fn(error);
    terminate();
  }
  void sendCompleted() {
    if (stopped_.exchange(true)) return;
    auto fn = std::move(completed_);
    completed_ = nullptr;
    if (fn) fn();
    terminate();
  }
  // Disposal: nothing more is delivered.
  void stop() { stopped_.store(true); }
  bool isStopped() const { return stopped_.load(); }

  // Run once after the terminal event (the subscription disposes of its resources).
  void setTerminationHook(std::function<void()> hook) { hook_ = std::move(hook); }

 private:
  void terminate() {
    auto hook = std::move(hook_);
    hook_ = nullptr;
    if (hook) hook();
  }

  NextFn next_;
  ErrorFn error_;
  CompletedFn completed_;
  std::function<void()> hook_;
  std::atomic<bool> stopped_{false};
};

}  // namespace rx
