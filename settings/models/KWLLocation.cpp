#include "settings/models/KWLLocation.h"

#include "platform/foundation/Json.h"

foundation::Value KWLLocation::encodeWithCoder() const {
  return foundation::Value{{"latitude", latitude}, {"longitude", longitude}};
}

std::optional<KWLLocation> KWLLocation::initWithCoder(const foundation::Value& archive) {
  auto lat = foundation::numberAt(archive, "latitude");
  auto lon = foundation::numberAt(archive, "longitude");
  if (!lat || !lon) return std::nullopt;
  return KWLLocation{*lat, *lon};
}
