#pragma once
// The base of view models: an `active` flag that the screen sets while it is visible.
// Main queue only.
#include "platform/rx/Lifetime.h"
#include "platform/rx/Property.h"

namespace rx {

class ViewModel {
 public:
  ViewModel();
  virtual ~ViewModel();
  ViewModel(const ViewModel&) = delete;
  ViewModel& operator=(const ViewModel&) = delete;

  bool isActive() const { return active_.get(); }
  // Setting the value it already has does nothing (observers of `active` are often costly).
  void setActive(bool active);
  // The flag: current value, then every change.
  Signal<bool> activeSignal() const { return active_.signal(); }
  // A value whenever the model becomes active, and at subscription when it already is.
  Signal<Unit> didBecomeActive() const;
  // A value whenever the model becomes inactive, and at subscription when it already is.
  Signal<Unit> didBecomeInactive() const;

  // Ends with the view model: `signal.takeUntil(lifetime().ended())`.
  const Lifetime& lifetime() const { return lifetime_; }

 private:
  Lifetime lifetime_;
  Property<bool> active_{false};
};

}  // namespace rx
