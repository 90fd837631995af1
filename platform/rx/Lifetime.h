#pragma once
// A token an owner keeps as a member: ended() sends one value and completes when the token
// (and so its owner) is destroyed. `signal.takeUntil(lifetime.ended())` ends a subscription
// with its owner. Any thread.
#include "platform/rx/Subject.h"

namespace rx {

class Lifetime {
 public:
  Lifetime() = default;
  ~Lifetime() {
    ended_.sendNext(Unit{});
    ended_.sendCompleted();
  }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  Signal<Unit> ended() const { return ended_.signal(); }

 private:
  ReplaySubject<Unit> ended_{1};
};

}  // namespace rx
