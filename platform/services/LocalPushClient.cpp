#include "platform/services/LocalPushClient.h"

#include <random>

#include "platform/foundation/Json.h"

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"

namespace services {

using foundation::Value;

namespace {
constexpr const char* kComponent = "LocalPushClient";

std::string newDeviceToken() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 64; ++i) token.push_back(hex[rd() % 16]);
  return token;
}

foundation::Error pushError(PushErrorCode code, std::string message) {
  return foundation::Error{"services.push", static_cast<int>(code), std::move(message)};
}
}  // namespace

LocalPushClient::LocalPushClient() : log_("push") {}

std::string LocalPushClient::statePath() const {
  return foundation::joinPath(foundation::DataRoot::shared().preferences(), "services.push.json");
}

void LocalPushClient::loadIfNeeded() const {
  std::string file = statePath();
  if (file == loadedPath_) return;
  loadedPath_ = file;
  state_ = State{};
  auto bytes = foundation::readFile(file);
  if (!bytes) return;
  auto v = foundation::parseJson(*bytes);
  if (!v || !v->is_object()) {
    std::string aside = foundation::moveAside(file);
    foundation::logWarning(kComponent, "damaged push state moved aside: " + aside);
    return;
  }
  state_.registered = foundation::boolAt(*v, "registered").value_or(false);
  state_.types = static_cast<unsigned>(foundation::integerAt(*v, "types").value_or(0) & 7);
  state_.issuedToken = foundation::textAt(*v, "issued_token").value_or("");
  state_.handedToken = foundation::textAt(*v, "device_token").value_or("");
  state_.alias = foundation::textAt(*v, "alias").value_or("");
}

void LocalPushClient::save() const {
  Value v{{"registered", state_.registered},
          {"types", state_.types},
          {"issued_token", state_.issuedToken},
          {"device_token", state_.handedToken},
          {"alias", state_.alias}};
  (void)foundation::createDirectories(foundation::DataRoot::shared().preferences());
  if (auto s = foundation::writeFileAtomically(loadedPath_, foundation::toJsonText(v), 0600); !s) {
    foundation::logWarning(kComponent, s.error().message);
  }
}

void LocalPushClient::setup(const Value& launchOptions, const std::string& appKey, const std::string& channel,
                            bool production) {
  {
    std::lock_guard lock(mutex_);
    setUp_ = true;
  }
  (void)log_.append("setup", Value{{"channel", channel},
                                   {"production", production},
                                   {"has_app_key", !appKey.empty()},
                                   {"launched_by_push", launchOptions.is_object() && !launchOptions.empty()}});
}

bool LocalPushClient::isSetUp() const {
  std::lock_guard lock(mutex_);
  return setUp_;
}

void LocalPushClient::setDelegate(std::weak_ptr<PushClientDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void LocalPushClient::registerForRemoteNotifications(unsigned types) {
  std::string token;
  std::weak_ptr<PushClientDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    if (state_.issuedToken.empty()) state_.issuedToken = newDeviceToken();
    state_.registered = true;
    state_.types = types & 7;
    save();
    token = state_.issuedToken;
    delegate = delegate_;
  }
  (void)log_.append("register", Value{{"types", types & 7}});
  foundation::mainQueue().async([delegate, token] {
    if (auto d = delegate.lock()) d->pushClientDidRegister(token);
  });
}

bool LocalPushClient::isRegisteredForRemoteNotifications() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  return state_.registered;
}

unsigned LocalPushClient::registeredTypes() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  return state_.registered ? state_.types : 0;
}

void LocalPushClient::registerDeviceToken(const std::string& deviceToken) {
  {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    state_.handedToken = deviceToken;
    save();
  }
  (void)log_.append("device_token", Value{{"length", deviceToken.size()}});
}

std::optional<std::string> LocalPushClient::deviceToken() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  if (state_.handedToken.empty()) return std::nullopt;
  return state_.handedToken;
}

void LocalPushClient::setAlias(const std::string& alias, std::function<void(foundation::Status)> completion) {
  foundation::Status status;
  {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    if (!setUp_) {
      status = pushError(PushErrorCode::NotSetUp, "alias set before set-up");
    } else if (alias.empty() || alias.size() > 40) {
      status = pushError(PushErrorCode::InvalidAlias, "an alias has 1 to 40 characters");
    } else {
      state_.alias = alias;
      save();
    }
  }
  if (status) {
    (void)log_.append("alias", Value{{"alias", alias}});
  } else {
    foundation::logWarning(kComponent, status.error().message);
  }
  if (completion) foundation::mainQueue().async([completion = std::move(completion), status] { completion(status); });
}

void LocalPushClient::clearAlias(std::function<void(foundation::Status)> completion) {
  {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    state_.alias.clear();
    save();
  }
  (void)log_.append("alias", Value{{"alias", ""}});
  if (completion) foundation::mainQueue().async([completion = std::move(completion)] { completion({}); });
}

std::optional<std::string> LocalPushClient::alias() const {
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  if (state_.alias.empty()) return std::nullopt;
  return state_.alias;
}

void LocalPushClient::handleRemoteNotification(const Value& payload) {
  Value fields = Value::object();
  if (auto id = foundation::find(payload, "_j_msgid"); id && (id->is_number() || id->is_string())) {
    fields["message_id"] = *id;
  }
  fields["valid"] = payload.is_object();
  (void)log_.append("receive", fields);
}

foundation::Status LocalPushClient::deliverRemoteNotification(const Value& payload) {
  std::weak_ptr<PushClientDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    if (!state_.registered) {
      return pushError(PushErrorCode::NotRegistered, "this device is not registered for remote notifications");
    }
    delegate = delegate_;
  }
  if (!payload.is_object()) return pushError(PushErrorCode::InvalidPayload, "a push payload must be a dictionary");
  (void)log_.append("deliver", Value::object());
  foundation::mainQueue().async([delegate, payload] {
    if (auto d = delegate.lock()) d->pushClientDidReceiveRemoteNotification(payload);
  });
  return {};
}

}  // namespace services
