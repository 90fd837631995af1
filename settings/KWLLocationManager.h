#pragma once
// The program's location: asks for "when in use" permission, receives fixes, reverse-
// geocodes each into country, country code, state and city, and keeps the last result
// archived in the user defaults under KWLCurrentLocationKey (it outlives sign-out). Also
// the WGS-84 to GCJ-02 coordinate transform. Main queue.
#include <optional>

#include "models/settings/KWLLocation.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/LocationService.h"
#include "platform/services/PermissionCenter.h"

inline constexpr const char* KWLCurrentLocationKey = "KWLCurrentLocationKey";
// Set once the denial alert has been shown; the alert is shown once per installation.
inline constexpr const char* KWLLocationDeniedAlertKey = "QTXCLAuthorizationStatusDenied";
// Posted on every change of the location permission; userInfo {"enabled": bool}, whether
// location services are on for the device.
inline constexpr const char* kLocationEnabledNotification = "kLocationEnabledNotification";

class KWLLocationManager {
 public:
  static KWLLocationManager& shareInstance();

  // Nothing while the device's location services are off. The first call asks for the
  // permission when it was never decided; every call starts the updates.
  void startUpdatingLocation();
  void stopUpdatingLocation();
  bool isUpdating() const { return updating_; }
  bool isLocationServiceEnable() const;
  // The stored record (an empty one when none is stored); nullopt while the device's
  // location services are off.
  std::optional<KWLLocation> currentLocation() const;

  // A fix: geocoded by a request of its own; a success replaces the stored record, a
  // failure leaves it.
  void didUpdateLocation(const services::Coordinate& fix);
  // A change of the location permission.
  void didChangeAuthorizationStatus(services::PermissionStatus status);

  // WGS-84 to GCJ-02; coordinates outside the China box come back unchanged.
  static services::Coordinate transformFromWGSToGCJ(const services::Coordinate& wgs);
  static bool isLocationOutOfChina(const services::Coordinate& coordinate);
  static double transformLatWithX(double x, double y);
  static double transformLonWithX(double x, double y);

  // Back to a fresh process (tests).
  void resetForTesting();

 private:
  KWLLocationManager() = default;
  bool started_ = false;
  bool updating_ = false;
  foundation::Observer permissionObserver_;
};
