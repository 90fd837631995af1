#pragma once
// The last geocoded location: the fix (latitude and longitude in degrees, WGS-84) and the
// place the geocoder named for it. Archived in the user defaults, every property under its
// own name. Any thread (a value).
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

struct KWLLocation {
  KWLLocation() = default;
  KWLLocation(double lat, double lon) : latitude(lat), longitude(lon) {}

  double latitude = 0;
  double longitude = 0;
  // The placemark's "Country", "State", "City" (else "SubLocality") and "CountryCode".
  std::optional<std::string> country;
  std::optional<std::string> state;
  std::optional<std::string> city;
  std::optional<std::string> countryCode;
  // The record made before any geocoding: no fix and no place.
  bool isEmpty() const { return latitude == 0 && longitude == 0 && !countryCode && !country; }

  foundation::Value encodeWithCoder() const;
  // nullopt for anything but a dictionary with two numbers.
  static std::optional<KWLLocation> initWithCoder(const foundation::Value& archive);
};
