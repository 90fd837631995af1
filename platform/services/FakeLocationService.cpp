#include "platform/services/FakeLocationService.h"

namespace services {

bool FakeLocationService::locationServicesEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}
void FakeLocationService::startUpdatingLocation() {
  calls.record("start");
  std::lock_guard lock(mutex_);
  updating_ = true;
}
void FakeLocationService::stopUpdatingLocation() {
  calls.record("stop");
  std::lock_guard lock(mutex_);
  updating_ = false;
}
bool FakeLocationService::isUpdating() const {
  std::lock_guard lock(mutex_);
  return updating_;
}
std::optional<Coordinate> FakeLocationService::currentLocation() const {
  std::lock_guard lock(mutex_);
  return enabled_ ? last_ : std::nullopt;
}
void FakeLocationService::setUpdateHandler(UpdateHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}
void FakeLocationService::setLocationServicesEnabled(bool on) {
  std::lock_guard lock(mutex_);
  enabled_ = on;
}
void FakeLocationService::setCurrentLocation(std::optional<Coordinate> location) {
  std::lock_guard lock(mutex_);
  last_ = location;
}
void FakeLocationService::emit(const foundation::Result<Coordinate>& result) {
  UpdateHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (result.ok()) last_ = result.value();
    handler = handler_;
  }
  if (handler) handler(result);
}

}  // namespace services
