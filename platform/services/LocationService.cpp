#include "platform/services/LocationService.h"

#include "platform/foundation/Json.h"

#include "platform/services/LocalLocationService.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
SharedService<LocationService>& holder() {
  static auto* h = new SharedService<LocationService>(
      [] { return std::make_shared<LocalLocationService>(foundation::Value::object()); });
  return *h;
}
}  // namespace

std::shared_ptr<LocationService> LocationService::shared() { return holder().get(); }
void LocationService::setShared(std::shared_ptr<LocationService> service) { holder().set(std::move(service)); }
void LocationService::resetShared() { holder().reset(); }

}  // namespace services
