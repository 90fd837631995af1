/*
 * Answers each lookup from one stored list, whatever the coordinate, and holds the geocoder the
 * program shares. The list has three states: absent makes requests fail, empty makes them succeed
 * with nothing, filled is returned as it is.
 */
#include "platform/services/Geocoder.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
// Allocated once and never deleted, so it stays usable while other statics are destroyed at exit.
SharedService<Geocoder>& holder() {
  static auto* h = new SharedService<Geocoder>([] { return std::make_shared<LocalGeocoder>(); });
  return *h;
}
}  // namespace

std::shared_ptr<Geocoder> Geocoder::shared() { return holder().get(); }
void Geocoder::setShared(std::shared_ptr<Geocoder> geocoder) { holder().set(std::move(geocoder)); }
void Geocoder::resetShared() { holder().reset(); }

LocalGeocoder::LocalGeocoder(const foundation::Value& configuration) {
  const foundation::Value* place = foundation::find(configuration, "place");
  if (!place || !place->is_object()) return;
  Placemark mark;
  for (auto it = place->begin(); it != place->end(); ++it) {
    if (it->is_string()) mark[it.key()] = it->get<std::string>();
  }
  // A place without any text entry still yields one placemark, an empty one. {"City": "Oslo",
  // "Zip": 150} yields only City.
  placemarks_ = std::vector<Placemark>{mark};
}

void LocalGeocoder::setPlacemarks(std::optional<std::vector<Placemark>> placemarks) {
  std::lock_guard lock(mutex_);
  placemarks_ = std::move(placemarks);
}

int LocalGeocoder::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalGeocoder::reverseGeocodeLocation(const Coordinate&, Completion completion) {
  std::optional<std::vector<Placemark>> answer;
  {
    std::lock_guard lock(mutex_);
    ++requests_;
    // Copied under the lock, so a later setPlacemarks leaves pending answers alone.
    answer = placemarks_;
  }
  if (!completion) return;
  foundation::mainQueue().async([completion = std::move(completion), answer = std::move(answer)] {
    if (answer) completion(*answer);
    else completion(foundation::Error{"services.geocoder", 2, "no place is known for this location"});
  });
}

}  // namespace services
