/*
 * The three dispose() methods share one pattern: under the mutex they set the disposed flag and
 * move out what they hold, then run or dispose of it after unlocking. Callbacks can therefore call
 * back into the same object without deadlock. Because flag and contents change under one lock, an
 * item added during disposal is either taken by dispose() or disposed of by its own add() or
 * set().
 */
#include "platform/rx/Disposable.h"

namespace rx {
namespace {

class ActionDisposable final : public Disposable {
 public:
  explicit ActionDisposable(std::function<void()> action) : action_(std::move(action)) {}
  void dispose() override {
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (disposed_.exchange(true)) return;
      // Moving the action out also releases its captures when this call returns, even if the
      // disposable lives on.
      action = std::move(action_);
      action_ = nullptr;
    }
    if (action) action();
  }
  bool isDisposed() const override { return disposed_.load(); }

 private:
  std::mutex mutex_;
  std::function<void()> action_;
  std::atomic<bool> disposed_{false};
};

}  // namespace

std::shared_ptr<Disposable> Disposable::make(std::function<void()> action) {
  return std::make_shared<ActionDisposable>(std::move(action));
}

std::shared_ptr<Disposable> Disposable::empty() { return std::make_shared<ActionDisposable>(nullptr); }

void CompositeDisposable::add(DisposablePtr d) {
  if (!d) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!disposed_.load()) {
      items_.push_back(std::move(d));
      return;
    }
  }
  d->dispose();
}

void CompositeDisposable::dispose() {
  std::vector<DisposablePtr> items;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (disposed_.exchange(true)) return;
    items.swap(items_);
  }
  for (auto& d : items) d->dispose();
}

void SerialDisposable::set(DisposablePtr d) {
  DisposablePtr previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!disposed_.load()) {
      previous = std::move(current_);
      current_ = std::move(d);
      d = nullptr;
    }
  }
  if (previous) previous->dispose();
  // Still non-null only when this object was already disposed; set(nullptr) just empties the slot.
  if (d) d->dispose();
}

void SerialDisposable::dispose() {
  DisposablePtr current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (disposed_.exchange(true)) return;
    current = std::move(current_);
  }
  if (current) current->dispose();
}

}  // namespace rx
