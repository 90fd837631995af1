#include "platform/services/LocalLocationService.h"

#include <cmath>

#include "platform/foundation/Json.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/services/PermissionCenter.h"

namespace services {

using foundation::Value;

LocalLocationService::LocalLocationService(const Value& configuration, std::shared_ptr<PermissionCenter> permissions)
    : permissions_(std::move(permissions)) {
  if (auto on = foundation::boolAt(configuration, "enabled")) enabled_ = *on;
  auto lat = foundation::numberAt(configuration, "latitude");
  auto lon = foundation::numberAt(configuration, "longitude");
  if (lat && lon && std::isfinite(*lat) && std::isfinite(*lon) && std::fabs(*lat) <= 90 && std::fabs(*lon) <= 180) {
    configured_ = Coordinate{*lat, *lon};
  } else if (foundation::find(configuration, "latitude") || foundation::find(configuration, "longitude")) {
    foundation::logWarning("LocalLocationService", "configured coordinate is not a valid latitude and longitude; ignored");
  }
}

bool LocalLocationService::locationServicesEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void LocalLocationService::startUpdatingLocation() {
  auto permissions = permissions_ ? permissions_ : PermissionCenter::shared();
  bool granted = permissions->isGranted(PermissionKind::Location);
  std::optional<foundation::Result<Coordinate>> report;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_) {
      report = foundation::Error{"services.location", static_cast<int>(LocationErrorCode::ServicesOff),
                                 "location services are off"};
    } else if (!granted) {
      report = foundation::Error{"services.location", static_cast<int>(LocationErrorCode::Denied),
                                 "location permission is not granted"};
    } else {
      updating_ = true;
      if (configured_) report = *configured_;
    }
    generation = ++generation_;
  }
  if (!report) return;
  std::weak_ptr<LocalLocationService> weak = weak_from_this();
  auto result = *report;
  auto task = [weak, generation, result, this] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_) return;
    }
    deliver(result);
  };
  foundation::mainQueue().async(task);
}

void LocalLocationService::deliver(const foundation::Result<Coordinate>& result) {
  std::shared_ptr<UpdateHandler> handler;
  {
    std::lock_guard lock(mutex_);
    if (result.ok()) {
      if (!updating_) return;
      last_ = result.value();
    }
    handler = handler_;
  }
  if (handler && *handler) (*handler)(result);
}

void LocalLocationService::stopUpdatingLocation() {
  std::lock_guard lock(mutex_);
  updating_ = false;
  ++generation_;
}

bool LocalLocationService::isUpdating() const {
  std::lock_guard lock(mutex_);
  return updating_;
}

std::optional<Coordinate> LocalLocationService::currentLocation() const {
  std::lock_guard lock(mutex_);
  if (!enabled_) return std::nullopt;
  return last_;
}

void LocalLocationService::setUpdateHandler(UpdateHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::make_shared<UpdateHandler>(std::move(handler));
}

}  // namespace services
