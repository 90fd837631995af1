#pragma once
// Hot signals that callers send into. A Subject passes each event to the subscribers it has
// at that moment; after its error or completion, new subscribers get that end at once.
// A ReplaySubject also gives new subscribers the last `capacity` values first.
// Handles are cheap to copy and share one state. Any thread; events are delivered on the
// sending thread, outside the subject's lock.
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/rx/Signal.h"

namespace rx {

namespace detail {

template <class T>
class SubjectState : public std::enable_shared_from_this<SubjectState<T>> {
 public:
  SubjectState(std::string name, std::size_t capacity) : name_(std::move(name)), capacity_(capacity) {}

  void sendNext(const T& v) {
    std::vector<std::shared_ptr<Observer<T>>> targets;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (done_) return;
      if (capacity_ > 0) {
        values_.push_back(v);
        while (values_.size() > capacity_) values_.pop_front();
      }
      targets = live();
    }
    for (auto& o : targets) o->sendNext(v);
  }
  void finish(std::optional<Error> error) {
    std::vector<std::shared_ptr<Observer<T>>> targets;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (done_) return;
      done_ = true;
      error_ = error;
      targets.swap(observers_);
    }
    for (auto& o : targets) {
      if (error) o->sendError(*error);
      else o->sendCompleted();
    }
  }

  Signal<T> signal() {
    auto strong = this->shared_from_this();
    return Signal<T>::create([strong](const std::shared_ptr<Observer<T>>& o) -> DisposablePtr {
      // A vector, not a copy of the deque: a deque's copy assignment instantiates its whole
      // insertion machinery for every value type, a large share of the code each view model's
      // source compiles.
      std::vector<T> replay;
      bool done;
      std::optional<Error> error;
      {
        std::lock_guard<std::mutex> lock(strong->mutex_);
        replay.assign(strong->values_.begin(), strong->values_.end());
        done = strong->done_;
        error = strong->error_;
        if (!done) strong->observers_.push_back(o);
      }
      for (const auto& v : replay) o->sendNext(v);
      if (done) {
        if (error) o->sendError(*error);
        else o->sendCompleted();
        return DisposablePtr();
      }
      std::weak_ptr<SubjectState> w = strong;
      std::weak_ptr<Observer<T>> wo = o;
      return Disposable::make([w, wo] {
        auto st = w.lock();
        auto obs = wo.lock();
        if (!st || !obs) return;
        std::lock_guard<std::mutex> lock(st->mutex_);
        std::erase(st->observers_, obs);
      });
    });
  }

  std::size_t observerCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live().size();
  }
  const std::string& name() const { return name_; }

 private:
  // Called with the lock held: drops observers that were disposed of.
  std::vector<std::shared_ptr<Observer<T>>> live() {
    std::erase_if(observers_, [](const auto& o) { return o->isStopped(); });
    return observers_;
  }

  std::mutex mutex_;
  std::string name_;
  std::size_t capacity_;
  std::deque<T> values_;
  std::vector<std::shared_ptr<Observer<T>>> observers_;
  bool done_ = false;
  std::optional<Error> error_;
};

}  // namespace detail

template <class T>
class Subject {
 public:
  // `name` is for debugging and logs.
  explicit Subject(std::string name = {}) : st_(std::make_shared<detail::SubjectState<T>>(std::move(name), 0)) {}

  void sendNext(const T& value) const { st_->sendNext(value); }
  void sendError(const Error& error) const { st_->finish(error); }
  void sendCompleted() const { st_->finish(std::nullopt); }
  Signal<T> signal() const { return st_->signal(); }
  operator Signal<T>() const { return signal(); }
  const std::string& name() const { return st_->name(); }
  std::size_t observerCount() const { return st_->observerCount(); }

 protected:
  explicit Subject(std::shared_ptr<detail::SubjectState<T>> st) : st_(std::move(st)) {}
  std::shared_ptr<detail::SubjectState<T>> st_;
};

template <class T>
class ReplaySubject : public Subject<T> {
 public:
  static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();
  explicit ReplaySubject(std::size_t capacity = unlimited, std::string name = {})
      : Subject<T>(std::make_shared<detail::SubjectState<T>>(std::move(name), capacity)) {}
};

// Subscribes to `signal` now, once, and shares it: every subscriber gets the last value
// (and the end, when there was one) and then what follows.
template <class T>
Signal<T> replayLast(const Signal<T>& signal) {
  ReplaySubject<T> subject(1);
  signal.subscribe([subject](const T& v) { subject.sendNext(v); }, [subject](const Error& e) { subject.sendError(e); },
                   [subject] { subject.sendCompleted(); });
  return subject.signal();
}

}  // namespace rx
