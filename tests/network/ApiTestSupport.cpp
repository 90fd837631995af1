#include "tests/network/ApiTestSupport.h"

#include <memory>

#include "app/core/KWLConfigurationFile.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLPreferences.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "tests/support/SignatureCheck.h"

namespace kwltest {

void ApiTest::SetUp() {
  foundation::DataRoot::shared().setBundleIdentifier("com.qtx.qtx");
  KWLUtility::resetForTesting();
  KWLNetworkingManager::resetForTesting();
  writeConfiguration(R"({"domestic": {"production": ")" + production.origin() + R"(/", "test": ")" +
                     testing.origin() + R"("}})");
  production.setGate(signatureGate(kTestApiSecret, {"/api/v4/uploadAvatar"}));
  testing.setGate(signatureGate(kTestApiSecret));
  KWLNetworkingManager::setSignOutHooks({[this](std::int64_t type) {
                                           ++socialLogouts;
                                           lastLogoutType = type;
                                         },
                                         [this] {
                                           ++loginScreens;
                                           KWLUtility::setLoginViewState(true);  // as the new sign-in screen does
                                         }});
}

void ApiTest::TearDown() {
  KWLNetworkingManager::resetForTesting();
  KWLUtility::resetForTesting();
  KWLConfigurationFile::shared().reset();
  KWLInfoPlistManager::reloadForTesting();
}

void ApiTest::writeConfiguration(const std::string& serversJson, const std::string& secret) {
  const std::string path = root.path() + "/config.json";
  const std::string text = R"({"variants": {"com.qtx.qtx": {"APISecretKey": ")" + secret +
                           R"("}, "tv.zaruderadav": {"APISecretKey": ")" + secret +
                           R"("}}, "info_plist": {"CFBundleName": "kwl", "CFBundleShortVersionString": "2.3.4"}, "servers": )" +
                           serversJson + "}";
  ASSERT_TRUE(foundation::writeFileAtomically(path, text).ok());
  KWLConfigurationFile::shared().load(path);
  KWLInfoPlistManager::reloadForTesting();
}

void ApiTest::signIn(const std::string& sessionKey) {
  auto user = std::make_shared<KWLUser>();
  user->setUserID(42);
  user->setUserName(std::string("tester"));
  KWLUtility::loginSuccess(user, sessionKey);
}

}  // namespace kwltest
