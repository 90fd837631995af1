#include "platform/services/FakePushClient.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/DispatchQueue.h"

namespace services {

using foundation::Value;

void FakePushClient::setup(const Value& launchOptions, const std::string& appKey, const std::string& channel,
                           bool production) {
  calls.record("setup", Value{{"launch_options", launchOptions},
                              {"app_key", appKey},
                              {"channel", channel},
                              {"production", production}});
  std::lock_guard lock(mutex_);
  setUp_ = true;
}

bool FakePushClient::isSetUp() const {
  std::lock_guard lock(mutex_);
  return setUp_;
}

void FakePushClient::setDelegate(std::weak_ptr<PushClientDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

void FakePushClient::registerForRemoteNotifications(unsigned types) {
  calls.record("register", Value{{"types", types}});
  std::weak_ptr<PushClientDelegate> delegate;
  std::optional<foundation::Error> error;
  std::string token;
  {
    std::lock_guard lock(mutex_);
    error = registrationError_;
    if (!error) {
      registered_ = true;
      types_ = types;
    }
    token = scriptedToken_;
    delegate = delegate_;
  }
  foundation::mainQueue().async([delegate, error, token] {
    auto d = delegate.lock();
    if (!d) return;
    if (error) {
      d->pushClientDidFailToRegister(*error);
    } else {
      d->pushClientDidRegister(token);
    }
  });
}

bool FakePushClient::isRegisteredForRemoteNotifications() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

unsigned FakePushClient::registeredTypes() const {
  std::lock_guard lock(mutex_);
  return registered_ ? types_ : 0;
}

void FakePushClient::registerDeviceToken(const std::string& deviceToken) {
  calls.record("device_token", Value{{"token", deviceToken}});
  std::lock_guard lock(mutex_);
  token_ = deviceToken;
}

std::optional<std::string> FakePushClient::deviceToken() const {
  std::lock_guard lock(mutex_);
  return token_;
}

void FakePushClient::setAlias(const std::string& alias, std::function<void(foundation::Status)> completion) {
  calls.record("alias", Value{{"alias", alias}});
  foundation::Status status;
  {
    std::lock_guard lock(mutex_);
    status = aliasStatus_;
    if (status) alias_ = alias;
  }
  if (completion) foundation::mainQueue().async([completion = std::move(completion), status] { completion(status); });
}

std::optional<std::string> FakePushClient::alias() const {
  std::lock_guard lock(mutex_);
  return alias_;
}

void FakePushClient::handleRemoteNotification(const Value& payload) {
  calls.record("handle_payload", Value{{"payload", payload}});
}

foundation::Status FakePushClient::deliverRemoteNotification(const Value& payload) {
  std::weak_ptr<PushClientDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
  }
  foundation::mainQueue().async([delegate, payload] {
    if (auto d = delegate.lock()) d->pushClientDidReceiveRemoteNotification(payload);
  });
  return {};
}

void FakePushClient::setRegistered(bool registered, unsigned types) {
  std::lock_guard lock(mutex_);
  registered_ = registered;
  types_ = types;
}
void FakePushClient::setScriptedToken(std::string token) {
  std::lock_guard lock(mutex_);
  scriptedToken_ = std::move(token);
}
void FakePushClient::setRegistrationError(std::optional<foundation::Error> error) {
  std::lock_guard lock(mutex_);
  registrationError_ = std::move(error);
}
void FakePushClient::setAliasStatus(foundation::Status status) {
  std::lock_guard lock(mutex_);
  aliasStatus_ = std::move(status);
}

}  // namespace services
