/*
 * Both Unit signals are filtered views of one boolean property.
 */
#include "platform/rx/ViewModel.h"

namespace rx {

ViewModel::ViewModel() = default;
ViewModel::~ViewModel() = default;

void ViewModel::setActive(bool active) {
  // Property sends equal assignments too; without this check, a repeated setActive(true) would
  // fire didBecomeActive() again.
  if (active == active_.get()) return;
  active_.set(active);
}

Signal<Unit> ViewModel::didBecomeActive() const {
  return active_.signal().filter([](bool on) { return on; }).map([](bool) { return Unit{}; });
}

Signal<Unit> ViewModel::didBecomeInactive() const {
  return active_.signal().filter([](bool on) { return !on; }).map([](bool) { return Unit{}; });
}

}  // namespace rx
