#pragma once
// Disposables end subscriptions and the work behind them. dispose() may be called from any
// thread, any number of times; the action runs once.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace rx {

class Disposable {
 public:
  virtual ~Disposable() = default;
  virtual void dispose() = 0;
  virtual bool isDisposed() const = 0;

  // A disposable that runs `action` once, on the first dispose().
  static std::shared_ptr<Disposable> make(std::function<void()> action);
  // A disposable with nothing to do.
  static std::shared_ptr<Disposable> empty();
};

using DisposablePtr = std::shared_ptr<Disposable>;

// Disposes of everything added to it; what is added after dispose() is disposed at once.
class CompositeDisposable final : public Disposable {
 public:
  void add(DisposablePtr d);
  void dispose() override;
  bool isDisposed() const override { return disposed_.load(); }

 private:
  mutable std::mutex mutex_;
  std::vector<DisposablePtr> items_;
  std::atomic<bool> disposed_{false};
};

// Holds one disposable at a time; setting another disposes of the previous one.
class SerialDisposable final : public Disposable {
 public:
  void set(DisposablePtr d);
  void dispose() override;
  bool isDisposed() const override { return disposed_.load(); }

 private:
  mutable std::mutex mutex_;
  DisposablePtr current_;
  std::atomic<bool> disposed_{false};
};

// Disposes of its disposable when destroyed: ties a subscription to an owner's life.
class ScopedDisposable {
 public:
  ScopedDisposable() = default;
  ScopedDisposable(DisposablePtr d) : d_(std::move(d)) {}
  ScopedDisposable(ScopedDisposable&&) = default;
  ScopedDisposable& operator=(ScopedDisposable&& o) noexcept {
    if (this != &o) {
      reset();
      d_ = std::move(o.d_);
    }
    return *this;
  }
  ~ScopedDisposable() { reset(); }
  void reset() {
    if (d_) d_->dispose();
    d_.reset();
  }

 private:
  DisposablePtr d_;
};

}  // namespace rx
