#pragma once
// The application-shell tests' fixture: everything AppUiTest gives, a fake API server named
// by the configuration as the production origin (it checks every signature), scripted
// stand-ins for every outside service, and helpers to launch the application delegate and
// to store a session as a previous run would have. Main thread.
#include <memory>
#include <string>

#include "platform/services/FakeAdTrackingClient.h"
#include "platform/services/FakeCrashReporter.h"
#include "platform/services/FakeImClient.h"
#include "platform/services/FakeLocationService.h"
#include "platform/services/FakePaymentAggregator.h"
#include "platform/services/FakePermissionCenter.h"
#include "platform/services/FakePushClient.h"
#include "platform/services/FakeSocialSdk.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/support/FakeApiServer.h"

class KWLAppDelegate;

namespace kwltest {

inline constexpr const char* kShellSecret = "ios:shell-secret-0001";

class ShellTest : public AppUiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Stores a signed-in user (42, "tester") with this session key, then forgets the
  // in-memory state as a relaunch does.
  void storeSession(const std::string& sessionKey = "session-key-1");
  // A new delegate launched as the platform does.
  std::shared_ptr<KWLAppDelegate> launch();
  // Pumps the main loop until `n` requests reached `path` (bounded).
  bool waitForRequests(const std::string& path, std::size_t n);
  // Lets presentations and animations on the manual clock finish.
  void settle();

  FakeApiServer server;
  std::shared_ptr<KWLAppDelegate> delegate;
  std::shared_ptr<services::FakePushClient> push;
  std::shared_ptr<services::FakeImClient> im;
  std::shared_ptr<services::FakePermissionCenter> permissions;
  std::shared_ptr<services::FakeLocationService> location;
  std::shared_ptr<services::FakeAdTrackingClient> adTracking;
  std::shared_ptr<services::FakeCrashReporter> crash;
  std::shared_ptr<services::FakePaymentAggregator> payment;
  std::shared_ptr<services::FakeSocialSdk> wechat, weibo, facebook, twitter;
};

}  // namespace kwltest
