// The settings road against the real kwl-server: from the profile tab's settings row a user
// switches the language (the server stores it, open screens follow), turns night
// no-disturb on and off, clears the cache, opens the help page (rendered with its own
// title, and its script reaches the bridge), and signs out, after which the data root
// holds no session and a relaunch does not sign in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Json.h"

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/sharing/KWLShareContent.h"
#include "network/KWLNetworkingManager.h"
#include "network/KWLStoreBackend.h"
#include "platform/net/HttpSignal.h"
#include "platform/services/LocalPaymentAggregator.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/HtmlView.h"
#include "platform/ui/TopBarMessage.h"
#include "wallet/KWLPaymentManager.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "profile/KWLProfileViewController.h"
#include "settings/KWLPickerView.h"
#include "settings/KWLSettingsSwitchCell.h"
#include "settings/KWLSettingsViewController.h"
#include "settings/KWLWebViewController.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "tests/settings/ScreenshotSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/KwlServerProcess.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

namespace fs = std::filesystem;

class SettingsEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    const std::string serverConfig = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(serverConfig, R"({"sms_code": "246810"})").ok());
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, dataRoot().path() + "/kwl-server",
                                                 std::vector<std::string>{"--config", serverConfig});
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    const std::string path = dataRoot().path() + "/e2e-config.json";
    const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001",)"
                             R"("AlipayAppKey": "alipay0000000000000001"}},)"
                             R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                             R"("servers": {"domestic": {"production": ")" + backEnd->origin() + R"("}}})";
    ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
    KWLConfigurationFile::shared().load(path);
    KWLInfoPlistManager::reloadForTesting();
  }
  void TearDown() override {
    KWLWebViewController::setBridgeShareHandler(nullptr);
    ShellTest::TearDown();
  }

  void signIn() {
    bool sent = false;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/sendVerificationCode", foundation::Value{{"calling_code", "86"}, {"line_number", "13912340001"}},
        [&](const foundation::Value&) { sent = true; }, [](const net::HttpError&) {});
    ASSERT_TRUE(pumpUntil([&] { return sent; })) << backEnd->stderrText();
    foundation::Value reply;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/login", foundation::Value{{"calling_code", "86"}, {"line_number", "13912340001"}, {"code", "246810"}},
        [&](const foundation::Value& r) { reply = r; }, [](const net::HttpError&) {});
    ASSERT_TRUE(pumpUntil([&] { return reply.is_object(); }));
    sessionKey = foundation::textAt(reply, "data.session_key").value_or("");
    ASSERT_FALSE(sessionKey.empty());
    storeSession(sessionKey);
  }
  // The server's own copy of the signed-in user.
  foundation::Value serverMe() {
    foundation::Value reply;
    KWLNetworkingManager::postRequestWithPath(
        "/api/v4/readMe", nullptr, [&](const foundation::Value& r) { reply = r; }, [](const net::HttpError&) {});
    EXPECT_TRUE(pumpUntil([&] { return reply.is_object(); }));
    const auto* me = foundation::findPath(reply, "data.me");
    return me ? *me : foundation::Value();
  }
  std::shared_ptr<KWLTabBarViewController> tabBar() {
    return std::dynamic_pointer_cast<KWLTabBarViewController>(delegate->window()->rootViewController());
  }

  std::unique_ptr<KwlServerProcess> backEnd;
  std::string sessionKey;
};

TEST_F(SettingsEndToEndTest, LanguageNoDisturbCacheHelpPageAndSignOut) {
  signIn();
  launch();
  ASSERT_TRUE(pumpUntil([&] { return tabBar() != nullptr; }));
  settle();
  tabBar()->setSelectedIndex(2);
  settle();
  auto profileNav = std::dynamic_pointer_cast<ui::NavigationController>(tabBar()->viewControllers()[2]);
  ASSERT_TRUE(profileNav);
  auto* profile = dynamic_cast<KWLProfileViewController*>(profileNav->viewControllers().front().get());
  ASSERT_TRUE(profile);
  profile->showSettingsViewController();
  settle();
  auto settings = std::dynamic_pointer_cast<KWLSettingsViewController>(profileNav->viewControllers().back());
  ASSERT_TRUE(settings);

  // Language: the server keeps it, the settings and the profile tab follow.
  settings->performSelector("setLanguageCell");
  settle();
  settings->pickerView()->selectRow(1, false);
  settings->pickerView()->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([] {
    return foundation::UserDefaults::standard().string(KWLLanguageSettingsKey) == std::optional<std::string>("zh-Hant");
  })) << backEnd->stderrText();
  EXPECT_EQ(foundation::textAt(serverMe(), "settings_json.preferred_language"), std::optional<std::string>("zh-Hant"));
  EXPECT_EQ(settings->title(), "設置");
  EXPECT_EQ(profile->title(), KWLLocalizedString("我的直播台"));

  // Night no-disturb on, then off again, as the server keeps it.
  for (bool on : {true, false}) {
    auto cell = std::dynamic_pointer_cast<KWLSettingsSwitchCell>(settings->tableView().cellForRow({1, 2}));
    ASSERT_TRUE(cell);
    cell->aSwitch().setOn(on);
    cell->switchValueChanged();
    ASSERT_TRUE(pumpUntil([&] { return KWLPreferences::sharedInstance().isEnableNoDisturbAtNight() == on; }));
    const auto me = serverMe();
    const auto* quiet = foundation::findPath(me, "settings_json.enable_no_disturb_at_night");
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->get<bool>(), on);
  }

  // The cache: a real file in the caches folder goes.
  const fs::path cached = fs::path(foundation::DataRoot::shared().caches()) / "e2e" / "page.bin";
  fs::create_directories(cached.parent_path());
  std::ofstream(cached) << std::string(4096, 'x');
  settings->performSelector("clearCache:");
  ASSERT_TRUE(pumpUntil([&] { return !settings->processing(); }));
  EXPECT_FALSE(fs::exists(cached));

  // The help page: rendered from the server with its own title; it shares only when its
  // share link is tapped.
  std::vector<std::string> shared;
  KWLWebViewController::setBridgeShareHandler(
      [&](long type, std::shared_ptr<KWLShareContent> content) {
        shared.push_back(std::to_string(type) + " " + content->contentURLPath().value_or(""));
      });
  auto help = std::make_shared<KWLWebViewController>("", KWLWebViewController::webViewURLWithPath("help"));
  profileNav->pushViewController(help, false);
  ASSERT_TRUE(pumpUntil([&] { return !help->title().empty(); }));
  EXPECT_EQ(help->title(), "帮助中心");
  EXPECT_NE(help->webView().currentURL().find("/help?preferred_language=zh-Hant"), std::string::npos);
  settle();
  EXPECT_TRUE(shared.empty());  // opening the page shares nothing
  // The link sits under the title: tap down the page until it answers.
  for (double y = 30; y < 140 && shared.empty(); y += 6) {
    ui::EventSynthesizer::tap(*delegate->window(), help->webView().htmlView().convertPointToView({40, y}, nullptr));
    settle();
  }
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared[0], "3 " + backEnd->origin() + "/help");
  EXPECT_NE(help->webView().currentURL().find("/help?preferred_language=zh-Hant"), std::string::npos);
  profileNav->popViewController(false);
  settle();

  // Sign-out: nothing of the session is left, the sign-in screen shows, and the next launch
  // starts signed out.
  ASSERT_FALSE(filesHoldingSecret(sessionKey).empty());  // stored, so the check below can fail
  settings->performSelector("showLogoutAlertView");
  settings->logoutAlert()->tapButtonWithTitle(KWLLocalizedString("退出"));
  settle();
  EXPECT_TRUE(delegate->loginViewController());
  EXPECT_TRUE(filesHoldingSecret(sessionKey).empty());
  // The server ended the key at the sign-out: a copy of it signs nobody in. (The sign-out
  // call may still be on its way: ask until the server answers 401, within the bound.)
  int status = 0;
  bool asking = false;
  rx::DisposablePtr asked;
  EXPECT_TRUE(pumpUntil([&] {
    if (!asking && status != 401) {
      asking = true;
      asked = KWLNetworkingManager::kwl_POST("/api/v4/readMe", foundation::Value{{"session_key", sessionKey}})
                  .subscribe([&](const net::HttpReply&) {
                               status = 200;
                               asking = false;
                             },
                             [&](const rx::Error& error) {
                               const auto* http = net::httpErrorOf(error);
                               status = http ? http->statusCode() : -1;
                               asking = false;
                             });
    }
    return status == 401;
  })) << "the signed-out key still answers " << status;
  delegate->window()->setRootViewController(nullptr);
  KWLAppDelegate::setSharedAppDelegate(nullptr);
  delegate.reset();
  drainMainQueue();
  dataRoot().relaunch();
  KWLUtility::resetForTesting();
  EXPECT_FALSE(KWLUtility::loadLocalUser());
}

TEST_F(SettingsEndToEndTest, ThePaymentPageMarksThePickedPackageAndItsLinkBuysIt) {
  signIn();
  launch();
  ASSERT_TRUE(pumpUntil([&] { return tabBar() != nullptr; }));
  settle();
  const auto barsBefore = foundation::integerAt(serverMe(), "n_bars");
  ASSERT_TRUE(barsBefore);
  auto aggregator = std::make_shared<services::LocalPaymentAggregator>(foundation::Value{{"result", "success"}});
  aggregator->setSettlementNotifier(&KWLStoreBackend::notifyPaymentSettlement);
  services::PaymentAggregator::setShared(aggregator);

  // The package picked last in the wallet reaches the page through its address.
  ui::TopBarMessage::clearLog();
  KWLPaymentManager::sharedInstance().updateLatestGoldBarPackageID(2);
  tabBar()->setSelectedIndex(2);
  settle();
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabBar()->viewControllers()[2]);
  ASSERT_TRUE(nav);
  auto page = std::make_shared<KWLWebViewController>("", backEnd->origin() + "/pay?channel=alipay");
  nav->pushViewController(page, false);
  settle();
  ASSERT_TRUE(pumpUntil([&] { return !page->title().empty(); })) << backEnd->stderrText();
  EXPECT_EQ(page->title(), "购买金条");
  EXPECT_NE(page->webView().currentURL().find("/pay?channel=alipay&bar_product_id=2"), std::string::npos)
      << page->webView().currentURL();
  const std::string text = page->webView().htmlView().documentText();
  const auto picked = text.find("（已选）");
  ASSERT_NE(picked, std::string::npos) << text;
  EXPECT_NE(text.rfind("300 金条", picked), std::string::npos) << "the 300-bar package is the marked one";
  EXPECT_EQ(text.find("（已选）", picked + 1), std::string::npos) << "one package only";
  settle();
  keepScreenshot(*delegate->window(), "web-payment-page");

  // The user taps the package's Alipay link: the router orders it, the aggregator pays, the
  // page shows the outcome and the server settles 300 + 15 bars.
  page->webView().htmlView().onLinkClicked("kwl://purchase_bars/2/alipay");
  ASSERT_TRUE(pumpUntil([&] {
    const auto bars = foundation::integerAt(serverMe(), "n_bars");
    return bars && *bars == *barsBefore + 315;
  })) << backEnd->stderrText();
  EXPECT_EQ(page->webView().currentURL().find("kwl:"), std::string::npos) << "the page stays where it was";
  ASSERT_TRUE(pumpUntil([] {
    for (const auto& shown : ui::TopBarMessage::log()) {
      if (shown.text == "购买成功") return true;
    }
    return false;
  }));
  services::PaymentAggregator::resetShared();
  KWLPaymentManager::sharedInstance().clearLatestGoldBarPackageID();
}

}  // namespace
}  // namespace kwltest
