#pragma once
// The process-wide default instance of an outside service: made by a factory at first
// use, replaceable by tests (set) and forgotten (reset) so the next use makes a new one.
// Any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace services {

template <class T>
class SharedService {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;
  explicit SharedService(Factory factory) : factory_(std::move(factory)) {}

  std::shared_ptr<T> get() {
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = factory_();
    return instance_;
  }
  void set(std::shared_ptr<T> instance) {
    std::lock_guard lock(mutex_);
    instance_ = std::move(instance);
  }
  void reset() { set(nullptr); }

 private:
  std::mutex mutex_;
  Factory factory_;
  std::shared_ptr<T> instance_;
};

}  // namespace services
