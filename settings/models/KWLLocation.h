#pragma once
// A stored location: latitude and longitude in degrees, archived in the user defaults.
// Any thread (a value).
#include <nlohmann/json_fwd.hpp>

#include <optional>

#include "platform/foundation/Value.h"

struct KWLLocation {
  double latitude = 0;
  double longitude = 0;

  foundation::Value encodeWithCoder() const;
  // nullopt for anything but a dictionary with two numbers.
  static std::optional<KWLLocation> initWithCoder(const foundation::Value& archive);
};
