#include "settings/KWLLocationManager.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/Json.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/services/Geocoder.h"
#include "platform/ui/AlertView.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kSemiMajorAxis = 6378245.0;
constexpr double kEccentricitySquared = 0.006693421622965943;
// kSemiMajorAxis * (1 - kEccentricitySquared)
constexpr double kMeridianFactor = 6335552.717000426;

std::optional<std::string> entry(const services::Placemark& place, const char* key) {
  auto it = place.find(key);
  if (it == place.end()) return std::nullopt;
  return it->second;
}
}  // namespace

KWLLocationManager& KWLLocationManager::shareInstance() {
  static KWLLocationManager* manager = new KWLLocationManager();
  return *manager;
}

bool KWLLocationManager::isLocationServiceEnable() const {
  return services::LocationService::shared()->locationServicesEnabled();
}

void KWLLocationManager::startUpdatingLocation() {
  auto service = services::LocationService::shared();
  if (!service->locationServicesEnabled()) return;
  if (!started_) {
    started_ = true;
    permissionObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        services::kPermissionStatusDidChangeNotification, [](const foundation::Notification& note) {
          const auto kind = foundation::numberAt(note.userInfo(), "kind");
          const auto status = foundation::numberAt(note.userInfo(), "status");
          if (!kind || !status || int(*kind) != int(services::PermissionKind::Location)) return;
          shareInstance().didChangeAuthorizationStatus(services::PermissionStatus(int(*status)));
        });
    auto permissions = services::PermissionCenter::shared();
    if (permissions->status(services::PermissionKind::Location) == services::PermissionStatus::NotDetermined) {
      permissions->requestAccess(services::PermissionKind::Location, nullptr);
    }
  }
  service->setUpdateHandler([](const foundation::Result<services::Coordinate>& fix) {
    if (fix) shareInstance().didUpdateLocation(*fix);
  });
  service->startUpdatingLocation();
  updating_ = true;
}

void KWLLocationManager::stopUpdatingLocation() {
  services::LocationService::shared()->stopUpdatingLocation();
  updating_ = false;
}

std::optional<KWLLocation> KWLLocationManager::currentLocation() const {
  KWLLocation record;
  if (auto stored = foundation::UserDefaults::standard().object(KWLCurrentLocationKey)) {
    if (auto location = KWLLocation::initWithCoder(*stored)) record = *location;
  }
  if (!isLocationServiceEnable()) return std::nullopt;
  return record;
}

void KWLLocationManager::didUpdateLocation(const services::Coordinate& fix) {
  services::Geocoder::shared()->reverseGeocodeLocation(
      fix, [fix](const foundation::Result<std::vector<services::Placemark>>& places) {
        if (!places) return;
        KWLLocation record;
        record.latitude = fix.latitude;
        record.longitude = fix.longitude;
        if (!places->empty()) {
          const auto& place = places->front();
          record.country = entry(place, "Country");
          record.countryCode = entry(place, "CountryCode");
          record.state = entry(place, "State");
          record.city = entry(place, "City");
          if (!record.city) record.city = entry(place, "SubLocality");
        }
        auto& defaults = foundation::UserDefaults::standard();
        defaults.set(KWLCurrentLocationKey, record.encodeWithCoder());
        defaults.synchronize();
      });
}

void KWLLocationManager::didChangeAuthorizationStatus(services::PermissionStatus status) {
  foundation::NotificationCenter::defaultCenter().post(
      foundation::Notification(kLocationEnabledNotification, nullptr,
                               foundation::Value{{"enabled", isLocationServiceEnable()}}));
  switch (status) {
    case services::PermissionStatus::AuthorizedWhenInUse:
      startUpdatingLocation();
      break;
    case services::PermissionStatus::Denied: {
      auto& defaults = foundation::UserDefaults::standard();
      if (defaults.object(KWLLocationDeniedAlertKey)) break;
      defaults.setBool(KWLLocationDeniedAlertKey, true);
      defaults.synchronize();
      ui::AlertView::alert("提醒", "可以在设置-隐私-定位服务中开启定位功能！", {}, "确定", {})->show();
      stopUpdatingLocation();
      break;
    }
    case services::PermissionStatus::NotDetermined:
      stopUpdatingLocation();
      break;
    default:
      break;
  }
}

bool KWLLocationManager::isLocationOutOfChina(const services::Coordinate& c) {
  return c.longitude < 72.004 || c.longitude > 137.8347 || c.latitude < 0.8293 || c.latitude > 55.8271;
}

double KWLLocationManager::transformLatWithX(double x, double y) {
  double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  ret += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
  ret += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
  return ret;
}

double KWLLocationManager::transformLonWithX(double x, double y) {
  double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  ret += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  ret += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
  ret += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
  return ret;
}

services::Coordinate KWLLocationManager::transformFromWGSToGCJ(const services::Coordinate& wgs) {
  if (isLocationOutOfChina(wgs)) return wgs;
  double dLat = transformLatWithX(wgs.longitude - 105.0, wgs.latitude - 35.0);
  double dLon = transformLonWithX(wgs.longitude - 105.0, wgs.latitude - 35.0);
  const double radLat = wgs.latitude / 180.0 * kPi;
  double magic = std::sin(radLat);
  magic = 1 - kEccentricitySquared * magic * magic;
  const double sqrtMagic = std::sqrt(magic);
  dLat = (dLat * 180.0) / ((kMeridianFactor / (magic * sqrtMagic)) * kPi);
  dLon = (dLon * 180.0) / (kSemiMajorAxis / sqrtMagic * std::cos(radLat) * kPi);
  return {wgs.latitude + dLat, wgs.longitude + dLon};
}

void KWLLocationManager::resetForTesting() {
  started_ = false;
  updating_ = false;
  permissionObserver_.reset();
}
