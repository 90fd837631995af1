/*
 * Builds the environment in which shell tests run the application delegate: a configuration file
 * aimed at the fake server, canned replies, cleared shared state and fake services. A test usually
 * calls storeSession() if it needs a logged-in user, then launch(), then waits with
 * waitForRequests() or settle(). TearDown takes the delegate down before the server and the fakes
 * it may still be using.
 */
#include "tests/shell/ShellTestSupport.h"

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+Session.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TopBarMessage.h"
#include "sharing/KWLShareWechatManager.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "tests/support/SignatureCheck.h"

namespace kwltest {

void ShellTest::SetUp() {
  AppUiTest::SetUp();
  // As at start-up: screens below the shell reach it through its hooks.
  KWLAppDelegate::installShellHooks();
  const std::string path = dataRoot().path() + "/shell-config.json";
  // Both the WeChat web origin and the production server are set to server.origin(), so these
  // requests stay on the fake server. The secret written here must be the one given to
  // signatureGate below, or signed requests would not match.
  const std::string text = std::string(R"({"variants": {"com.qtx.qtx": {"APISecretKey": ")") + kShellSecret +
                           R"(", "WechatAppKey": "wx0000000000000001", "WechatAppSecretKey": "00000000000000000000000000000001",)" +
                           R"("AlipayAppKey": "alipay0000000000000001"}},)" +
                           R"("social": {"wechat": {"web_origin": ")" + server.origin() + R"("}},)" +
                           R"("info_plist": {"CFBundleName": "kwl", "PushAppKey": "push-key", "ChatAppKey": "org#app",)" +
                           R"("CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)" +
                           R"("servers": {"domestic": {"production": ")" + server.origin() + R"("}}})";
  // A failed ASSERT leaves SetUp at once; GoogleTest then skips the test body but still runs
  // TearDown, which therefore has to cope with a null delegate.
  ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
  // The load comes before the plist manager's reload, so that the reload can find the info_plist
  // values just written.
  KWLConfigurationFile::shared().load(path);
  KWLInfoPlistManager::reloadForTesting();
  // WeChat's web API (served here too in some tests) is not the product's signed API.
  server.setGate(signatureGate(kShellSecret, {"/sns/oauth2/access_token", "/sns/userinfo"}));
  server.route("/api/v4/getKVs", FakeReply::json(R"({"meta": {}, "data": {"kvs": {}}})"));
  // A user who follows someone: the following feed offers recommended users, over the tab
  // bar, to one who follows nobody, whenever its replies happen to arrive mid-test.
  server.route("/api/v4/readMe",
               FakeReply::json(R"({"meta": {}, "data": {"me": {"id": 42, "username": "tester", "n_following": 1,
                                  "easemob_username": "im42", "easemob_password": "im-secret"}}})"));
  server.route("/api/v4/readHeartbeat", FakeReply::json(R"({"meta": {}, "data": {}})"));
  server.route("/api/v4/getLoginMethods", FakeReply::json(R"({"meta": {}, "data": {"tips": "hello"}})"));

  // These objects are shared by the whole process, so without the resets a test could see state
  // from the one before it.
  KWLUtility::resetForTesting();
  KWLNetworkingManager::resetForTesting();
  KWLNetworkingManagerSession::resetForTesting();
  KWLTabBarViewController::resetProcessStateForTesting();
  ui::TopBarMessage::clearLog();
  KWLShareWechatManager::shareInstance().resetForTesting();

  // The fixture keeps a pointer to each fake and registers that same object as the shared service,
  // so a test can inspect or steer exactly what the shell uses.
  push = std::make_shared<services::FakePushClient>();
  im = std::make_shared<services::FakeImClient>();
  permissions = std::make_shared<services::FakePermissionCenter>();
  location = std::make_shared<services::FakeLocationService>();
  adTracking = std::make_shared<services::FakeAdTrackingClient>();
  crash = std::make_shared<services::FakeCrashReporter>();
  payment = std::make_shared<services::FakePaymentAggregator>();
  wechat = std::make_shared<services::FakeSocialSdk>(services::SocialSite::WeChat, false);
  weibo = std::make_shared<services::FakeSocialSdk>(services::SocialSite::Weibo, true);
  facebook = std::make_shared<services::FakeSocialSdk>(services::SocialSite::Facebook, true);
  twitter = std::make_shared<services::FakeSocialSdk>(services::SocialSite::Twitter, true);
  services::PushClient::setShared(push);
  services::ImClient::setShared(im);
  services::PermissionCenter::setShared(permissions);
  services::LocationService::setShared(location);
  services::AdTrackingClient::setShared(adTracking);
  services::CrashReporter::setShared(crash);
  services::PaymentAggregator::setShared(payment);
  services::SocialSdk::setShared(services::SocialSite::WeChat, wechat);
  services::SocialSdk::setShared(services::SocialSite::Weibo, weibo);
  services::SocialSdk::setShared(services::SocialSite::Facebook, facebook);
  services::SocialSdk::setShared(services::SocialSite::Twitter, twitter);
}

void ShellTest::TearDown() {
  // The delegate is null when a test never called launch().
  if (delegate && delegate->window()) delegate->window()->setRootViewController(nullptr);
  KWLAppDelegate::setSharedAppDelegate(nullptr);
  delegate.reset();
  // Work still queued runs here, after the delegate is released but while the server and the fake
  // services are in place.
  drainMainQueue();
  server.stop();
  services::PushClient::resetShared();
  services::ImClient::resetShared();
  services::PermissionCenter::resetShared();
  services::LocationService::resetShared();
  services::AdTrackingClient::resetShared();
  services::CrashReporter::resetShared();
  services::PaymentAggregator::resetShared();
  services::SocialSdk::resetShared();
  KWLNetworkingManager::resetForTesting();
  KWLNetworkingManagerSession::resetForTesting();
  KWLUtility::resetForTesting();
  AppUiTest::TearDown();
}

// Call this before launch(). The login is made first, then the data root is relaunched and
// KWLUtility reset, so the delegate starts as after a restart, relying on what was stored. The id
// and name agree with the readMe reply routed in SetUp.
void ShellTest::storeSession(const std::string& sessionKey) {
  auto user = std::make_shared<KWLUser>();
  user->setUserID(42);
  user->setUserName(std::string("tester"));
  KWLUtility::loginSuccess(user, sessionKey);
  dataRoot().relaunch();
  KWLUtility::resetForTesting();
}

std::shared_ptr<KWLAppDelegate> ShellTest::launch() {
  delegate = std::make_shared<KWLAppDelegate>();
  // Registered before the launch method runs, so code called during launch can already reach the
  // shared delegate.
  KWLAppDelegate::setSharedAppDelegate(delegate);
  // EXPECT is required because ASSERT macros only work in functions returning void; a failed
  // launch is recorded and the delegate is still returned.
  EXPECT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(foundation::Value::object()));
  return delegate;
}

// The count is a minimum over the requests the server has recorded, not just new ones: with one
// already there, n = 1 succeeds at once, and waiting for another needs n = 2. Callers must check
// the result.
bool ShellTest::waitForRequests(const std::string& path, std::size_t n) {
  return pumpUntil([&] { return server.requestsTo(path).size() >= n; });
}

// Advances two seconds in four steps of 0.5, draining before each one, so work queued by one step
// can run and start timers that a later step reaches.
void ShellTest::settle() {
  for (int i = 0; i < 4; ++i) {
    drainMainQueue();
    advanceSeconds(0.5);
  }
  // Runs what the last advance queued, which the loop itself would leave pending.
  drainMainQueue();
}

}  // namespace kwltest
