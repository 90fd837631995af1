#include "chat/KWLEaseSDKHelper.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLInfoPlistManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ImClient.h"

namespace {
constexpr const char* kLog = "KWLEaseSDKHelper";
std::string keychainService() { return KWLInfoPlistManager::sharedInstance().bundleName(); }
}  // namespace

struct KWLEaseSDKHelper::Observer : services::ImClientDelegate {
  void imClientDidLoginFromOtherDevice() override {
    foundation::NotificationCenter::defaultCenter().post(KWLEaseLoginFromOtherDevice);
  }
};

KWLEaseSDKHelper::KWLEaseSDKHelper() : observer_(std::make_shared<Observer>()) {}

KWLEaseSDKHelper& KWLEaseSDKHelper::shareHelper() {
  static KWLEaseSDKHelper* helper = new KWLEaseSDKHelper();
  return *helper;
}

void KWLEaseSDKHelper::chatApplicationDidFinishLaunchingWithOptions(const foundation::Value&) {
  auto& info = KWLInfoPlistManager::sharedInstance();
  services::ImOptions options;
  options.appKey = info.chatAppKey().value_or("");
  options.apnsCertName = info.chatAPNSCertNameForDistribution().value_or("");
  auto client = services::ImClient::shared();
  client->addDelegate(observer_);
  if (auto s = client->initialize(options); !s) {
    foundation::logWarning(kLog, "messaging client did not start: " + s.error().message);
  }
}

void KWLEaseSDKHelper::chatApplicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
  auto client = services::ImClient::shared();
  foundation::globalQueue().async([client, token] {
    if (auto s = client->bindDeviceToken(token); !s) foundation::logWarning(kLog, "device token not bound");
  });
}

void KWLEaseSDKHelper::didUnreadMessagesCountChanged() {
  services::ImClient::shared()->unreadMessagesCountAsync([](int count) {
    foundation::NotificationCenter::defaultCenter().post(KWLMessageNumberNotification, nullptr,
                                                         foundation::Value{{"count", count}});
  });
}

std::optional<std::string> KWLEaseSDKHelper::storedPassword() {
  auto v = foundation::Keychain::shared().password(keychainService(), KWLEasePasswordKey);
  if (!v) return std::nullopt;
  return *v;
}

void KWLEaseSDKHelper::loginWithUsername(const foundation::Value* username, const foundation::Value* password) {
  if (!username || !password || !foundation::isText(*username) || !foundation::isText(*password)) return;
  const std::string name = username->get<std::string>();
  const std::string pass = password->get<std::string>();
  auto& defaults = foundation::UserDefaults::standard();
  defaults.setString(KWLEaseUsernameKey, name);
  foundation::Keychain::shared().setPassword(keychainService(), KWLEasePasswordKey, pass);
  defaults.synchronize();
  auto client = services::ImClient::shared();
  if (client->isAutoLogin() && client->isLoggedIn()) return;
  client->loginAsync(name, pass, [client](foundation::Status s) {
    if (s) {
      client->setAutoLogin(true);
    } else {
      foundation::logWarning(kLog, "messaging sign-in failed: " + s.error().message);
    }
  });
}

void KWLEaseSDKHelper::logoutWithUUIDUnbind(bool unbind) {
  if (unbind) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.remove(KWLFetchChatGroupKey);
    defaults.remove(KWLEaseUsernameKey);
    defaults.remove(KWLEasePasswordKey);
    foundation::Keychain::shared().removePassword(keychainService(), KWLEasePasswordKey);
    defaults.synchronize();
  }
  auto client = services::ImClient::shared();
  const auto unbinding = unbind ? services::ImDeviceTokenUnbinding::Unbind : services::ImDeviceTokenUnbinding::Keep;
  foundation::globalQueue().async([client, unbinding] {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (client->logout(unbinding)) return;
    }
    foundation::logWarning(kLog, "messaging sign-out failed three times");
  });
}
