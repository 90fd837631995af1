/*
 * Tests that permission choices and the configured location follow their rules across relaunches,
 * a damaged file and refusals. Permission statuses are written through one center and read back
 * through a newly made one, so that what is seen comes from the file and not from memory. Location
 * fixes run through a service that holds a fake permission center, and its reports gather in a
 * list the fixture owns. Access answers and location reports come on the main queue, so a test
 * must drain that queue before it looks for them.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/services/LocalLocationService.h"
#include "platform/services/LocalPermissionCenter.h"
#include "tests/support/TestEnvironment.h"

using namespace services;
using foundation::Value;

namespace {
class PermissionTest : public kwltest::FoundationTest {
 protected:
  // The shared center outlives a test unless it is dropped here, and the next test could then
  // start with this one's statuses.
  void TearDown() override { PermissionCenter::resetShared(); }
};

constexpr PermissionKind kAllKinds[] = {PermissionKind::Notifications, PermissionKind::AddressBook,
                                        PermissionKind::Location, PermissionKind::Camera, PermissionKind::Microphone,
                                        PermissionKind::Photos};
}  // namespace

TEST_F(PermissionTest, GrantedByDefaultAndChangesSurviveARelaunch) {
  auto center = PermissionCenter::shared();
  for (auto kind : kAllKinds) EXPECT_TRUE(center->isGranted(kind)) << permissionKindName(kind);

  int posts = 0;
  auto observer = foundation::NotificationCenter::defaultCenter().addObserver(
      kPermissionStatusDidChangeNotification, [&](const foundation::Notification& n) {
        ++posts;
        EXPECT_EQ(n.userInfo().at("kind"), static_cast<int>(PermissionKind::Camera));
      });
  center->setStatus(PermissionKind::Camera, PermissionStatus::Denied);
  center->setStatus(PermissionKind::Camera, PermissionStatus::Denied);  // no change, no post
  // Must come before the next changes: the handler expects Camera in every post it hears, so the
  // Location change would fail it and raise posts past 1.
  observer.reset();
  center->setStatus(PermissionKind::Location, PermissionStatus::AuthorizedWhenInUse);
  center->setStatus(PermissionKind::Notifications, PermissionStatus::NotDetermined);
  EXPECT_EQ(posts, 1);

  dataRoot().relaunch();
  PermissionCenter::resetShared();
  auto again = PermissionCenter::shared();
  // center is still held, so its address cannot be reused and a different pointer proves a new
  // object, which can know the statuses only from disk.
  ASSERT_NE(again.get(), center.get());
  EXPECT_EQ(again->status(PermissionKind::Camera), PermissionStatus::Denied);
  EXPECT_FALSE(again->isGranted(PermissionKind::Camera));
  EXPECT_EQ(again->status(PermissionKind::Location), PermissionStatus::AuthorizedWhenInUse);
  EXPECT_TRUE(again->isGranted(PermissionKind::Location));
  EXPECT_EQ(again->status(PermissionKind::Notifications), PermissionStatus::NotDetermined);
  EXPECT_EQ(again->status(PermissionKind::Microphone), PermissionStatus::Authorized);
}

TEST_F(PermissionTest, ADamagedFileIsMovedAsideAndReadsAsGranted) {
  // Made before the damaged file is written, yet status() must still meet that file, so the center
  // may not settle its statuses in the constructor.
  LocalPermissionCenter center;
  ASSERT_TRUE(foundation::writeFileAtomically(center.path(), "not a property list"));
  EXPECT_EQ(center.status(PermissionKind::Camera), PermissionStatus::Authorized);
  EXPECT_FALSE(foundation::fileExists(center.path()));
  center.setStatus(PermissionKind::Camera, PermissionStatus::Restricted);
  EXPECT_EQ(LocalPermissionCenter().status(PermissionKind::Camera), PermissionStatus::Restricted);
}

TEST_F(PermissionTest, RequestAsksOnlyWhenUndeterminedAndAnswersOnTheMainQueue) {
  LocalPermissionCenter center;
  center.setStatus(PermissionKind::Microphone, PermissionStatus::NotDetermined);
  center.setStatus(PermissionKind::Camera, PermissionStatus::Denied);
  // NotDetermined turns into Authorized and is stored, while Denied is handed back unchanged. Both
  // callbacks write to these locals, which must live until the queue is drained.
  std::optional<PermissionStatus> mic, camera;
  center.requestAccess(PermissionKind::Microphone, [&](PermissionStatus s) { mic = s; });
  center.requestAccess(PermissionKind::Camera, [&](PermissionStatus s) { camera = s; });
  EXPECT_FALSE(mic.has_value()) << "answered before the main queue ran";
  kwltest::drainMainQueue();
  EXPECT_EQ(mic, PermissionStatus::Authorized);
  EXPECT_EQ(camera, PermissionStatus::Denied);
  EXPECT_EQ(center.status(PermissionKind::Microphone), PermissionStatus::Authorized);
}

namespace {
class LocationTest : public kwltest::FoundationTest {
 protected:
  std::shared_ptr<FakePermissionCenter> permissions = std::make_shared<FakePermissionCenter>();
  std::vector<foundation::Result<Coordinate>> reports;
  std::shared_ptr<LocalLocationService> make(const Value& config) {
    auto s = std::make_shared<LocalLocationService>(config, permissions);
    s->setUpdateHandler([this](const foundation::Result<Coordinate>& r) { reports.push_back(r); });
    return s;
  }
};
}  // namespace

TEST_F(LocationTest, ConfiguredCoordinateArrivesOnTheMainQueueAfterStart) {
  auto location = make(Value{{"latitude", 31.23}, {"longitude", 121.47}});
  EXPECT_FALSE(location->currentLocation().has_value());
  location->startUpdatingLocation();
  EXPECT_TRUE(reports.empty());
  kwltest::drainMainQueue();
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(reports[0].ok());
  ASSERT_TRUE(location->currentLocation().has_value());
  EXPECT_DOUBLE_EQ(location->currentLocation()->latitude, 31.23);
  EXPECT_DOUBLE_EQ(location->currentLocation()->longitude, 121.47);
}

TEST_F(LocationTest, NoFixWhenOffDeniedStoppedOrBadlyConfigured) {
  struct Case {
    const char* name;
    Value config;
    PermissionStatus permission;
    bool stopAtOnce;
    int errorCode;  // 0: no report at all
  };
  // Refusals are reported as errors; a stopped service or an unusable coordinate stays silent.
  // Latitude 200 lies outside -90 to 90, and the text "1" is not converted to a number.
  // ServicesOff is expected with the permission Authorized, so it can only come from enabled being
  // false.
  const Case cases[] = {
      {"services off", Value{{"enabled", false}, {"latitude", 1.0}, {"longitude", 2.0}}, PermissionStatus::Authorized,
       false, static_cast<int>(LocationErrorCode::ServicesOff)},
      {"permission denied", Value{{"latitude", 1.0}, {"longitude", 2.0}}, PermissionStatus::Denied, false,
       static_cast<int>(LocationErrorCode::Denied)},
      {"stopped before the fix", Value{{"latitude", 1.0}, {"longitude", 2.0}}, PermissionStatus::Authorized, true, 0},
      {"latitude out of range", Value{{"latitude", 200.0}, {"longitude", 2.0}}, PermissionStatus::Authorized, false, 0},
      {"coordinate as text", Value{{"latitude", "1"}, {"longitude", "2"}}, PermissionStatus::Authorized, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    // Set in each case since the cases share one permission center: the Denied of the second case
    // would otherwise reach the third.
    permissions->setStatus(PermissionKind::Location, c.permission);
    auto location = make(c.config);
    location->startUpdatingLocation();
    // The fix is still waiting for the main queue at this point, so stopping must keep it from
    // being delivered.
    if (c.stopAtOnce) location->stopUpdatingLocation();
    kwltest::drainMainQueue();
    EXPECT_FALSE(location->currentLocation().has_value());
    if (c.errorCode == 0) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_EQ(reports.size(), 1u);
      ASSERT_FALSE(reports[0].ok());
      EXPECT_EQ(reports[0].error().code, c.errorCode);
    }
  }
}
