#pragma once
// The program's location: starts and stops the device's location updates and keeps the
// last fix in the user defaults ("KWLCurrentLocationKey") for the heartbeat and the feeds.
// Main queue.
#include <optional>

#include "settings/models/KWLLocation.h"

inline constexpr const char* KWLCurrentLocationKey = "KWLCurrentLocationKey";

class KWLLocationManager {
 public:
  static KWLLocationManager& shareInstance();

  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }
  // The last stored location (an empty one when none is stored); nullopt while the
  // device's location services are off.
  std::optional<KWLLocation> currentLocation() const;

 private:
  KWLLocationManager() = default;
  bool updating_ = false;
};
