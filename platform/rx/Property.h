#pragma once
// An observable value. signal() sends the current value at subscription and then every
// assignment, an equal one included; it completes when the property is destroyed.
// One thread at a time (the main queue for view state); signals may outlive the property.
#include <memory>
#include <string>
#include <utility>

#include "platform/rx/Subject.h"

namespace rx {

template <class T>
class Property {
 public:
  explicit Property(T initial = T{}, std::string name = {})
      : st_(std::make_shared<State>(std::move(initial), std::move(name))) {}
  ~Property() { st_->changes.sendCompleted(); }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  const T& get() const { return st_->value; }
  void set(T value) {
    st_->value = std::move(value);
    T copy = st_->value;
    st_->changes.sendNext(copy);
  }
  Property& operator=(T value) {
    set(std::move(value));
    return *this;
  }

  Signal<T> signal() const {
    auto st = st_;
    return Signal<T>::create([st](const std::shared_ptr<Observer<T>>& o) -> DisposablePtr {
      auto d = st->changes.signal().forwardTo(o);
      T current = st->value;
      o->sendNext(current);
      return d;
    });
  }
  // Only the assignments after subscription.
  Signal<T> changes() const { return st_->changes.signal(); }

 private:
  struct State {
    State(T v, std::string name) : value(std::move(v)), changes(std::move(name)) {}
    T value;
    Subject<T> changes;
  };
  std::shared_ptr<State> st_;
};

}  // namespace rx
