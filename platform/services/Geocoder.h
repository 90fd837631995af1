#pragma once
// Reverse geocoding: a coordinate becomes placemarks, each an address dictionary with
// entries such as "Country", "CountryCode", "State", "City", "SubLocality" (texts).
// The local geocoder answers every request with one configured place ({"place":
// {"Country": ..., ...}} in the configuration's "location" section; entries that are not
// texts are dropped), or with no placemark when none is configured. Tests set the place,
// none, or a failure.
// Any thread; completions run on the main queue, one per request.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/services/LocationService.h"

namespace services {

using Placemark = std::map<std::string, std::string>;

class Geocoder {
 public:
  using Completion = std::function<void(const foundation::Result<std::vector<Placemark>>&)>;
  virtual ~Geocoder() = default;
  virtual void reverseGeocodeLocation(const Coordinate& coordinate, Completion completion) = 0;

  static std::shared_ptr<Geocoder> shared();
  static void setShared(std::shared_ptr<Geocoder> geocoder);
  static void resetShared();
};

class LocalGeocoder : public Geocoder {
 public:
  explicit LocalGeocoder(const foundation::Value& configuration);
  LocalGeocoder() = default;

  void reverseGeocodeLocation(const Coordinate& coordinate, Completion completion) override;
  // nullopt: requests fail. An empty vector: requests succeed with no placemark.
  void setPlacemarks(std::optional<std::vector<Placemark>> placemarks);
  int requestCount() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<Placemark>> placemarks_ = std::vector<Placemark>{};
  int requests_ = 0;
};

}  // namespace services
