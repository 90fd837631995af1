#include "settings/KWLLocationManager.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/services/LocationService.h"

KWLLocationManager& KWLLocationManager::shareInstance() {
  static KWLLocationManager* manager = new KWLLocationManager();
  return *manager;
}

void KWLLocationManager::startUpdatingLocation() {
  auto service = services::LocationService::shared();
  service->setUpdateHandler([](const foundation::Result<services::Coordinate>& fix) {
    if (!fix) return;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.set(KWLCurrentLocationKey, KWLLocation{fix->latitude, fix->longitude}.encodeWithCoder());
    defaults.synchronize();
  });
  service->startUpdatingLocation();
  updating_ = true;
}

void KWLLocationManager::stopUpdatingLocation() {
  services::LocationService::shared()->stopUpdatingLocation();
  updating_ = false;
}

std::optional<KWLLocation> KWLLocationManager::currentLocation() const {
  if (!services::LocationService::shared()->locationServicesEnabled()) return std::nullopt;
  if (auto stored = foundation::UserDefaults::standard().object(KWLCurrentLocationKey)) {
    if (auto location = KWLLocation::initWithCoder(*stored)) return location;
  }
  return KWLLocation{};
}
