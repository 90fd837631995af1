#pragma once
// A scripted location for tests: set whether services are on and the coordinate; fixes
// arrive only when the test calls emit(). Calls "start" and "stop". Any thread; emit()
// on the main thread delivers at once.
#include <mutex>

#include "platform/services/CallLog.h"
#include "platform/services/LocationService.h"

namespace services {

class FakeLocationService : public LocationService {
 public:
  bool locationServicesEnabled() const override;
  void startUpdatingLocation() override;
  void stopUpdatingLocation() override;
  bool isUpdating() const override;
  std::optional<Coordinate> currentLocation() const override;
  void setUpdateHandler(UpdateHandler handler) override;

  void setLocationServicesEnabled(bool on);
  // Sets the last fix without reporting it.
  void setCurrentLocation(std::optional<Coordinate> location);
  // Reports a fix (stored as the current location) or an error to the handler.
  void emit(const foundation::Result<Coordinate>& result);

  CallLog calls;

 private:
  mutable std::mutex mutex_;
  bool enabled_ = true;
  bool updating_ = false;
  std::optional<Coordinate> last_;
  UpdateHandler handler_;
};

}  // namespace services
