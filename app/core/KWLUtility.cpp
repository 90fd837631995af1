// The session store: who is signed in, the stored session and its secrets.
#include "app/core/KWLUtility.h"

#include <atomic>
#include <mutex>

#include "platform/foundation/Json.h"

#include "app/core/KWLCookieStorage.h"
#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLSignOutNotification.h"
#include "models/app/KWLUser.h"
#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using foundation::UserDefaults;
using foundation::Value;

namespace {
constexpr const char* kComponent = "KWLUtility";

// Plain user-defaults keys (not secret).
constexpr const char* kUserIDKey = "user_id";
constexpr const char* kRealNameKey = "realname";
constexpr const char* kUserBioKey = "user_bio";
constexpr const char* kReceiveUpdateNotificationKey = "ReceiveUpdateNotification";

// Keychain accounts of the session's secrets. They carry the names the plain defaults
// used to hold them under; those defaults keys are never written.
constexpr const char* kSessionKeyAccount = "session_key";
constexpr const char* kCookieAccount = "cookie";
constexpr const char* kTokenAccount = "kToken";
constexpr const char* kUidAccount = "kUid";
constexpr const char* kRefreshTokenAccount = "kRefreshToken";
constexpr const char* kExpiresDateAccount = "kExpiresDate";
constexpr const char* kSecretAccounts[] = {kSessionKeyAccount, kCookieAccount,        kTokenAccount,
                                           kUidAccount,        kRefreshTokenAccount, kExpiresDateAccount};

struct SessionState {
  std::mutex mutex;  // guards the values below that are not atomics
  std::shared_ptr<KWLUser> currentUser;
  std::optional<std::string> host;
  std::function<void(bool)> chatLogout;
  std::function<bool()> facebookHasToken;

  std::atomic<bool> loggedIn{false};
  std::atomic<bool> blacklisted{false};
  std::atomic<bool> loginViewShowing{false};
  std::atomic<bool> reachable{true};
  std::atomic<bool> wifi{false};
};

SessionState& state() {
  static auto* s = new SessionState;
  return *s;
}

UserDefaults& defaults() { return UserDefaults::standard(); }

std::string keychainService() { return KWLInfoPlistManager::sharedInstance().bundleName(); }

std::optional<std::string> readSecret(const char* account) {
  return foundation::Keychain::shared().password(keychainService(), account);
}

void writeSecret(const char* account, const std::optional<std::string>& secret) {
  auto& keychain = foundation::Keychain::shared();
  foundation::Status status = secret ? keychain.setPassword(keychainService(), account, *secret)
                                     : keychain.removePassword(keychainService(), account);
  if (!status) {
    // Names the item, never its value.
    foundation::logError(kComponent, std::string("keychain item ") + account + " not " +
                                         (secret ? "saved" : "removed") + ": " + status.error().message);
  }
  // A value left by an older build in the plain defaults goes too.
  if (defaults().hasKey(account)) defaults().remove(account);
}

void synchronize() {
  if (auto s = defaults().synchronize(); !s) foundation::logError(kComponent, "user defaults not saved: " + s.error().message);
}
}  // namespace

// ---- User defaults.

std::optional<Value> KWLUtility::getObject(std::string_view key) { return defaults().object(key); }

void KWLUtility::setObject(std::optional<Value> value, std::string_view key) {
  if (!value || value->is_null()) {
    defaults().remove(key);
  } else {
    defaults().set(key, std::move(*value));
  }
}

void KWLUtility::removeObject(std::string_view key) { defaults().remove(key); }

// ---- Session.

void KWLUtility::loginSuccess(const std::shared_ptr<KWLUser>& user, std::string_view sessionKey) {
  state().loggedIn.store(true);
  clearUser();
  saveUser(user);
  writeSecret(kSessionKeyAccount, std::string(sessionKey));
  synchronize();
}

void KWLUtility::loginSucess(const std::shared_ptr<KWLUser>& user) {
  state().loggedIn.store(true);
  saveCookies();
  saveUser(user);
}

void KWLUtility::oAuthLoginSuccess(std::optional<std::int64_t> userID, std::optional<std::string> name) {
  state().loggedIn.store(true);
  clearUser();
  saveOAuthUser(userID, std::move(name));
}

void KWLUtility::saveUser(const std::shared_ptr<KWLUser>& user) {
  if (user) {
    setObject(user->userID() ? std::optional<Value>(*user->userID()) : std::nullopt, kUserIDKey);
    setObject(user->userName() ? std::optional<Value>(*user->userName()) : std::nullopt, kRealNameKey);
    setObject(user->bio() ? std::optional<Value>(*user->bio()) : std::nullopt, kUserBioKey);
  }
  synchronize();
}

void KWLUtility::saveOAuthUser(std::optional<std::int64_t> userID, std::optional<std::string> name) {
  setObject(userID ? std::optional<Value>(*userID) : std::nullopt, kUserIDKey);
  setObject(name ? std::optional<Value>(*name) : std::nullopt, kRealNameKey);
  synchronize();
}

void KWLUtility::clearUser() {
  defaults().remove(kUserIDKey);
  defaults().remove(kRealNameKey);
  defaults().remove(kUserBioKey);
  synchronize();
}

void KWLUtility::logoutSuccess() {
  std::function<void(bool)> chatLogout;
  {
    std::lock_guard lock(state().mutex);
    state().currentUser.reset();
    chatLogout = state().chatLogout;
  }
  state().loggedIn.store(false);
  clearUser();
  // Every secret of the session goes: the session key, the social-network tokens and
  // the cookies, which carry the session too.
  for (const char* account : kSecretAccounts) writeSecret(account, std::nullopt);
  KWLCookieStorage::sharedHTTPCookieStorage().deleteAllCookies();
  synchronize();
  if (chatLogout) chatLogout(true);
  foundation::NotificationCenter::defaultCenter().post(KWLUserDidSignOutNotification);
}

bool KWLUtility::loadLocalUser() {
  auto loginType = defaults().object(KWLLoginTypeKey);
  if (loginType && foundation::isNumber(*loginType) && loginType->get<double>() == 5) {
    std::function<bool()> hasToken;
    {
      std::lock_guard lock(state().mutex);
      hasToken = state().facebookHasToken;
    }
    if (!hasToken || !hasToken()) {
      logoutSuccess();
      return false;
    }
  }
  auto userID = defaults().string(kUserIDKey);
  if (!userID || userID->empty()) return false;
  auto name = defaults().string(kRealNameKey);
  if (!name || name->empty()) return false;
  if (!readSecret(kSessionKeyAccount)) return false;
  state().loggedIn.store(true);
  return true;
}

bool KWLUtility::autoLoginBefore() { return loadLocalUser(); }

void KWLUtility::setCurrentUser(std::shared_ptr<KWLUser> user) {
  if (!user) return;
  std::lock_guard lock(state().mutex);
  state().currentUser = std::move(user);
}

std::shared_ptr<KWLUser> KWLUtility::currentUser() {
  std::lock_guard lock(state().mutex);
  return state().currentUser;
}

std::optional<std::int64_t> KWLUtility::currentUserId() {
  if (!hasLoggedIn()) return std::nullopt;
  if (auto user = currentUser(); user && user->userID()) return user->userID();
  auto stored = defaults().object(kUserIDKey);
  if (!stored) return std::nullopt;
  if (foundation::isInteger(*stored)) return stored->get<std::int64_t>();
  if (foundation::isNumber(*stored)) return static_cast<std::int64_t>(stored->get<double>());
  return std::nullopt;
}

std::optional<std::string> KWLUtility::currentUserName() {
  if (!hasLoggedIn()) return std::nullopt;
  if (auto user = currentUser()) return user->userName();
  return defaults().string(kRealNameKey);
}

bool KWLUtility::hasLoggedIn() { return state().loggedIn.load(); }

std::optional<std::string> KWLUtility::sessionKey() { return readSecret(kSessionKeyAccount); }

// ---- Flags.

void KWLUtility::setBlackListState(bool blacklisted) { state().blacklisted.store(blacklisted); }
bool KWLUtility::blockListUser() { return state().blacklisted.load(); }
void KWLUtility::setLoginViewState(bool showing) { state().loginViewShowing.store(showing); }
bool KWLUtility::getLoginViewState() { return state().loginViewShowing.load(); }
void KWLUtility::setReachable(bool reachable) { state().reachable.store(reachable); }
bool KWLUtility::getReachable() { return state().reachable.load(); }
void KWLUtility::setIsWiFi(bool wifi) { state().wifi.store(wifi); }
bool KWLUtility::getIsWiFi() { return state().wifi.load(); }

void KWLUtility::setHost(std::string_view host) {
  std::string label(host.substr(0, host.find('.')));
  std::lock_guard lock(state().mutex);
  state().host = std::move(label);
}

std::optional<std::string> KWLUtility::getHost() {
  std::lock_guard lock(state().mutex);
  return state().host;
}

// ---- Cookies.

bool KWLUtility::hasCookies() { return !KWLCookieStorage::sharedHTTPCookieStorage().cookies().empty(); }

void KWLUtility::saveCookies() {
  Value archive = Value::array();
  for (const auto& cookie : KWLCookieStorage::sharedHTTPCookieStorage().cookies()) archive.push_back(cookie.toValue());
  writeSecret(kCookieAccount, archive.dump());
  synchronize();
}

bool KWLUtility::loadCookies() {
  auto archive = readSecret(kCookieAccount);
  if (!archive) return false;
  Value cookies = foundation::parseJson(*archive).value_or(Value());
  if (!cookies.is_array()) {
    foundation::logWarning(kComponent, "archived cookies unreadable; none restored");
    return false;
  }
  bool any = false;
  for (const Value& v : cookies) {
    if (auto cookie = KWLHTTPCookie::fromValue(v)) {
      KWLCookieStorage::sharedHTTPCookieStorage().setCookie(*cookie);
      any = true;
    }
  }
  return any;
}

void KWLUtility::clearCookies() { KWLCookieStorage::sharedHTTPCookieStorage().deleteAllCookies(); }

// ---- OAuth tokens.

void KWLUtility::saveOAuth(std::optional<std::string> token, std::optional<std::string> uid,
                           std::optional<std::string> refreshToken, std::optional<std::string> expiresDate) {
  writeSecret(kTokenAccount, token);
  writeSecret(kUidAccount, uid);
  writeSecret(kRefreshTokenAccount, refreshToken);
  writeSecret(kExpiresDateAccount, expiresDate);
  synchronize();
}

void KWLUtility::weiboLogout() {
  for (const char* account : {kTokenAccount, kUidAccount, kRefreshTokenAccount, kExpiresDateAccount}) {
    writeSecret(account, std::nullopt);
  }
  synchronize();
}

std::optional<std::string> KWLUtility::oAuthToken() { return readSecret(kTokenAccount); }
std::optional<std::string> KWLUtility::oAuthUid() { return readSecret(kUidAccount); }
std::optional<std::string> KWLUtility::oAuthRefreshToken() { return readSecret(kRefreshTokenAccount); }
std::optional<std::string> KWLUtility::oAuthExpiresDate() { return readSecret(kExpiresDateAccount); }

// ---- Other.

void KWLUtility::saveUpdateRemoteNotification(bool receive) {
  defaults().setBool(kReceiveUpdateNotificationKey, receive);
  synchronize();
}

std::string KWLUtility::stringFromDeviceToken(std::string_view description) {
  std::size_t start = description.find_first_not_of("<>");
  if (start == std::string_view::npos) return {};
  std::size_t end = description.find_last_not_of("<>");
  std::string out;
  for (char c : description.substr(start, end - start + 1)) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

std::string KWLUtility::kvsPath() { return foundation::joinPath(foundation::DataRoot::shared().documents(), "kvs.plist"); }

void KWLUtility::setChatLogoutHandler(std::function<void(bool unbind)> handler) {
  std::lock_guard lock(state().mutex);
  state().chatLogout = std::move(handler);
}

void KWLUtility::setFacebookAccessTokenCheck(std::function<bool()> hasToken) {
  std::lock_guard lock(state().mutex);
  state().facebookHasToken = std::move(hasToken);
}

void KWLUtility::resetForTesting() {
  {
    std::lock_guard lock(state().mutex);
    state().currentUser.reset();
    state().host.reset();
    state().chatLogout = nullptr;
    state().facebookHasToken = nullptr;
  }
  state().loggedIn.store(false);
  state().blacklisted.store(false);
  state().loginViewShowing.store(false);
  state().reachable.store(true);
  state().wifi.store(false);
  KWLCookieStorage::sharedHTTPCookieStorage().deleteAllCookies();
}

// ---- Avatar.

std::optional<std::string> KWLUtility::currentUserAvatarURLWithSize(double width, double height) {
  auto user = currentUser();
  if (!user || !user->avatarURL()) return std::nullopt;
  return imageURL(*user->avatarURL(), 1, static_cast<int>(width * 2), static_cast<int>(height * 2), "jpg");
}
