// The phone sign-in of a new person against the real kwl-server: the code the server sent
// (read from its development SMS outbox), the first-login profile, the tab bar with the
// session in the keychain, and the automatic sign-in of the next launch.
#include <gtest/gtest.h>

#include <filesystem>

#include "account/KWLLoginButton.h"
#include "account/KWLLoginViewController.h"
#include "account/KWLOptimizeUserViewController.h"
#include "account/KWLPhoneNumberLoginViewController.h"
#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "shell/KWLAppDelegate.h"
#include "shell/KWLTabBarViewController.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/KwlServerProcess.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

class PhoneSignInEndToEndTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, dataRoot().path() + "/kwl-server");
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    // The development keys kwl-server knows, and its origin as the production one.
    const std::string path = dataRoot().path() + "/e2e-config.json";
    const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                             R"("info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4", "CFBundleVersion": "77"},)"
                             R"("servers": {"domestic": {"production": ")" + backEnd->origin() + R"("}}})";
    ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
    KWLConfigurationFile::shared().load(path);
    KWLInfoPlistManager::reloadForTesting();
  }

  static void type(ui::TextField& field, const std::string& text) {
    field.becomeFirstResponder();
    field.insertText(text);
  }
  std::shared_ptr<KWLTabBarViewController> tabBar() {
    return std::dynamic_pointer_cast<KWLTabBarViewController>(delegate->window()->rootViewController());
  }

  std::unique_ptr<KwlServerProcess> backEnd;
};

TEST_F(PhoneSignInEndToEndTest, ANewNumberSignsInCompletesItsProfileAndIsRememberedAtTheNextLaunch) {
  launch();
  ASSERT_TRUE(pumpUntil([&] { return delegate->loginViewController() != nullptr; }));
  auto login = delegate->loginViewController();
  login->buttonForType(8)->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  settle();
  auto nav = std::dynamic_pointer_cast<ui::NavigationController>(login->presentedViewControllerShared());
  ASSERT_TRUE(nav);
  auto phone = std::dynamic_pointer_cast<KWLPhoneNumberLoginViewController>(nav->viewControllers().front());
  ASSERT_TRUE(phone);

  type(phone->phoneNumberTextField(), "13912345678");
  phone->sendCodeButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return phone->isSending(); })) << backEnd->stderrText();
  const auto code = backEnd->smsCode("86", "13912345678");
  ASSERT_TRUE(code.has_value()) << foundation::readFile(dataRoot().path() + "/kwl-server/data/server.log").valueOr("");
  type(phone->verificationCodeTextField(), *code);
  phone->confirmButton().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);

  std::shared_ptr<KWLOptimizeUserViewController> profile;
  ASSERT_TRUE(pumpUntil([&] {
    settle();
    auto shown = std::dynamic_pointer_cast<ui::NavigationController>(nav->presentedViewControllerShared());
    if (shown) profile = std::dynamic_pointer_cast<KWLOptimizeUserViewController>(shown->viewControllers().front());
    return profile != nullptr;
  }));
  EXPECT_EQ(foundation::UserDefaults::standard().integer(KWLLoginTypeKey), 8);
  type(profile->usernameTextField(), "新主播");
  profile->confirmBtn().sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
  ASSERT_TRUE(pumpUntil([&] { return tabBar() != nullptr; }));
  // The nickname is checked on the server's copy below: the read-back the sign-in started
  // may answer after the save and show the old name until the next one.
  const auto sessionKey = KWLUtility::sessionKey();
  ASSERT_TRUE(sessionKey && !sessionKey->empty());
  // The session sits in the keychain store (0600), never in the plain preferences.
  EXPECT_EQ(std::filesystem::status(foundation::Keychain::shared().path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  for (const auto& file : filesContaining(*sessionKey)) EXPECT_NE(file, foundation::UserDefaults::standard().path());

  // The next launch signs in by itself and reads the same user back from the server.
  delegate->window()->setRootViewController(nullptr);
  KWLAppDelegate::setSharedAppDelegate(nullptr);
  delegate.reset();
  drainMainQueue();
  dataRoot().relaunch();
  KWLUtility::resetForTesting();
  EXPECT_EQ(KWLUtility::sessionKey(), sessionKey);
  launch();
  ASSERT_TRUE(pumpUntil([&] { return tabBar() != nullptr; }));
  ASSERT_TRUE(pumpUntil([&] { return KWLUtility::currentUserName() == std::optional<std::string>("新主播"); }));
  EXPECT_FALSE(delegate->loginViewController());
}

}  // namespace
}  // namespace kwltest
