#include "models/settings/KWLLocation.h"

#include "platform/foundation/Json.h"

namespace {
void putText(foundation::Value& archive, const char* key, const std::optional<std::string>& value) {
  if (value) archive[key] = *value;
}
std::optional<std::string> readText(const foundation::Value& archive, const char* key) {
  auto it = archive.find(key);
  if (it == archive.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}
}  // namespace

foundation::Value KWLLocation::encodeWithCoder() const {
  foundation::Value archive{{"latitude", latitude}, {"longitude", longitude}};
  putText(archive, "country", country);
  putText(archive, "state", state);
  putText(archive, "city", city);
  putText(archive, "countryCode", countryCode);
  return archive;
}

std::optional<KWLLocation> KWLLocation::initWithCoder(const foundation::Value& archive) {
  auto lat = foundation::numberAt(archive, "latitude");
  auto lon = foundation::numberAt(archive, "longitude");
  if (!lat || !lon) return std::nullopt;
  KWLLocation location{*lat, *lon};
  location.country = readText(archive, "country");
  location.state = readText(archive, "state");
  location.city = readText(archive, "city");
  location.countryCode = readText(archive, "countryCode");
  return location;
}
