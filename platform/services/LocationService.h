#pragma once
// The device location: updates are started and stopped; a fix arrives on the main queue.
// `currentLocation` is the last fix, absent while location services are off or before
// the first fix. Any thread; handlers run on the main queue.
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

namespace services {

struct Coordinate {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
};

class LocationService {
 public:
  using UpdateHandler = std::function<void(const foundation::Result<Coordinate>&)>;
  virtual ~LocationService() = default;

  // Whether location services are on for the whole device.
  virtual bool locationServicesEnabled() const = 0;
  virtual void startUpdatingLocation() = 0;
  virtual void stopUpdatingLocation() = 0;
  virtual bool isUpdating() const = 0;
  virtual std::optional<Coordinate> currentLocation() const = 0;
  // Receives each fix, or the error that stopped the updates. Replaces the previous one.
  virtual void setUpdateHandler(UpdateHandler handler) = 0;

  static std::shared_ptr<LocationService> shared();
  static void setShared(std::shared_ptr<LocationService> service);
  static void resetShared();
};

}  // namespace services
