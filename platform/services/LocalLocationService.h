#pragma once
// A location read from configuration: {"enabled": bool (default true), "latitude": degrees,
// "longitude": degrees}. Starting the updates checks the location permission of the
// permission centre and then reports the configured coordinate once, on the main queue.
// Without a coordinate in the configuration no fix ever arrives. Out-of-range or
// non-number coordinates are refused (logged) and count as none. Any thread.
#include <cstdint>
#include <memory>
#include <mutex>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Value.h"
#include "platform/services/LocationService.h"

namespace services {

class PermissionCenter;

enum class LocationErrorCode { Unknown = 0, Denied = 1, ServicesOff = 2 };

class LocalLocationService : public LocationService, public std::enable_shared_from_this<LocalLocationService> {
 public:
  // `permissions` null: the shared permission centre at each start.
  explicit LocalLocationService(const foundation::Value& configuration,
                                std::shared_ptr<PermissionCenter> permissions = nullptr);

  bool locationServicesEnabled() const override;
  void startUpdatingLocation() override;
  void stopUpdatingLocation() override;
  bool isUpdating() const override;
  std::optional<Coordinate> currentLocation() const override;
  void setUpdateHandler(UpdateHandler handler) override;

 private:
  void deliver(const foundation::Result<Coordinate>& result);
  mutable std::mutex mutex_;
  std::shared_ptr<PermissionCenter> permissions_;
  bool enabled_ = true;
  std::optional<Coordinate> configured_;
  std::optional<Coordinate> last_;
  bool updating_ = false;
  std::uint64_t generation_ = 0;  // a stop drops fixes already posted
  std::shared_ptr<UpdateHandler> handler_;
};

}  // namespace services
