// The location service on the scripted location and geocoder: a fix is geocoded into the
// stored record (the city falls back to the sub-locality), a failed geocoding keeps the
// record, services off give no record, and a denial shows its alert once per installation.
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/services/Geocoder.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "settings/KWLLocationManager.h"
#include "tests/shell/ShellTestSupport.h"

namespace kwltest {
namespace {

class LocationServiceTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    geocoder = std::make_shared<services::LocalGeocoder>();
    services::Geocoder::setShared(geocoder);
  }
  void TearDown() override {
    KWLLocationManager::shareInstance().stopUpdatingLocation();
    KWLLocationManager::shareInstance().resetForTesting();
    services::Geocoder::resetShared();
    ShellTest::TearDown();
  }
  std::shared_ptr<services::LocalGeocoder> geocoder;
};

TEST_F(LocationServiceTest, FixesAreGeocodedIntoTheStoredRecord) {
  auto& manager = KWLLocationManager::shareInstance();
  auto empty = manager.currentLocation();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());

  geocoder->setPlacemarks(std::vector<services::Placemark>{
      {{"Country", "中国"}, {"CountryCode", "CN"}, {"State", "上海市"}, {"SubLocality", "浦东新区"}}});
  manager.startUpdatingLocation();
  location->emit(services::Coordinate{31.2, 121.5});
  ASSERT_TRUE(pumpUntil([&] { return manager.currentLocation() && !manager.currentLocation()->isEmpty(); }));
  auto place = *manager.currentLocation();
  EXPECT_EQ(place.latitude, 31.2);
  EXPECT_EQ(place.countryCode, std::optional<std::string>("CN"));
  EXPECT_EQ(place.city, std::optional<std::string>("浦东新区"));

  // A failed geocoding keeps the record; a success without placemarks keeps only the fix.
  geocoder->setPlacemarks(std::nullopt);
  location->emit(services::Coordinate{1, 2});
  ASSERT_TRUE(pumpUntil([&] { return geocoder->requestCount() == 2; }));
  drainMainQueue();
  EXPECT_EQ(manager.currentLocation()->latitude, 31.2);
  geocoder->setPlacemarks(std::vector<services::Placemark>{});
  location->emit(services::Coordinate{39.9, 116.4});
  ASSERT_TRUE(pumpUntil([&] { return manager.currentLocation()->latitude == 39.9; }));
  EXPECT_FALSE(manager.currentLocation()->country);

  // Location services off for the device: no record at all.
  location->setLocationServicesEnabled(false);
  EXPECT_FALSE(manager.currentLocation());
}

TEST_F(LocationServiceTest, ADenialIsExplainedOncePerInstallation) {
  auto& manager = KWLLocationManager::shareInstance();
  bool enabledNote = false;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      kLocationEnabledNotification, [&](const foundation::Notification&) { enabledNote = true; });
  manager.didChangeAuthorizationStatus(services::PermissionStatus::Denied);
  EXPECT_TRUE(enabledNote);
  auto alert = ui::Application::shared().topAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "可以在设置-隐私-定位服务中开启定位功能！");
  alert->tapButtonAtIndex(0);
  EXPECT_TRUE(foundation::UserDefaults::standard().boolean(KWLLocationDeniedAlertKey));
  manager.didChangeAuthorizationStatus(services::PermissionStatus::Denied);
  EXPECT_FALSE(ui::Application::shared().topAlert());
}

}  // namespace
}  // namespace kwltest
