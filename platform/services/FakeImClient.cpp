#include "platform/services/FakeImClient.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"

namespace services {

using foundation::Value;

foundation::Status FakeImClient::next(std::deque<foundation::Status>& queue) {
  if (queue.empty()) return {};
  foundation::Status s = queue.front();
  queue.pop_front();
  return s;
}

foundation::Status FakeImClient::initialize(const ImOptions& options) {
  calls.record("initialize", Value{{"app_key", options.appKey}, {"apns_cert_name", options.apnsCertName}});
  std::lock_guard lock(mutex_);
  initialized_ = true;
  return {};
}

bool FakeImClient::isInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

foundation::Status FakeImClient::login(const std::string& username, const std::string& /*password*/) {
  calls.record("login", Value{{"username", username}});
  std::lock_guard lock(mutex_);
  foundation::Status s = next(loginResults_);
  if (s) {
    username_ = username;
    autoLogin_ = true;
  }
  return s;
}

foundation::Status FakeImClient::logout(ImDeviceTokenUnbinding unbinding) {
  calls.record("logout", Value{{"unbind", unbinding == ImDeviceTokenUnbinding::Unbind}});
  std::lock_guard lock(mutex_);
  foundation::Status s = next(logoutResults_);
  if (s) {
    username_.clear();
    autoLogin_ = false;
    if (unbinding == ImDeviceTokenUnbinding::Unbind) token_.clear();
  }
  return s;
}

bool FakeImClient::isLoggedIn() const {
  std::lock_guard lock(mutex_);
  return !username_.empty();
}

std::optional<std::string> FakeImClient::currentUsername() const {
  std::lock_guard lock(mutex_);
  if (username_.empty()) return std::nullopt;
  return username_;
}

bool FakeImClient::isAutoLogin() const {
  std::lock_guard lock(mutex_);
  return autoLogin_;
}

void FakeImClient::setAutoLogin(bool autoLogin) {
  calls.record("set_auto_login", Value{{"value", autoLogin}});
  std::lock_guard lock(mutex_);
  autoLogin_ = autoLogin;
}

foundation::Status FakeImClient::bindDeviceToken(const std::string& deviceToken) {
  calls.record("bind_device_token", Value{{"token", deviceToken}});
  std::lock_guard lock(mutex_);
  token_ = deviceToken;
  return {};
}

int FakeImClient::unreadMessagesCount() const {
  calls.record("unread_count");
  std::lock_guard lock(mutex_);
  return unread_;
}

std::optional<std::string> FakeImClient::pushNickname() const {
  std::lock_guard lock(mutex_);
  if (nickname_.empty()) return std::nullopt;
  return nickname_;
}

foundation::Status FakeImClient::setPushNickname(const std::string& nickname) {
  calls.record("set_push_nickname", Value{{"nickname", nickname}});
  std::lock_guard lock(mutex_);
  foundation::Status s = next(nicknameResults_);
  if (s) nickname_ = nickname;
  return s;
}

foundation::Status FakeImClient::addUserToBlockList(const std::string& username, ImBlockDirection direction) {
  calls.record("block", Value{{"username", username}, {"direction", static_cast<int>(direction)}});
  std::lock_guard lock(mutex_);
  if (std::find(blocked_.begin(), blocked_.end(), username) == blocked_.end()) blocked_.push_back(username);
  return {};
}

foundation::Status FakeImClient::removeUserFromBlockList(const std::string& username) {
  calls.record("unblock", Value{{"username", username}});
  std::lock_guard lock(mutex_);
  std::erase(blocked_, username);
  return {};
}

std::vector<std::string> FakeImClient::blockList() const {
  std::lock_guard lock(mutex_);
  return blocked_;
}

void FakeImClient::addDelegate(std::weak_ptr<ImClientDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegates_.push_back(std::move(delegate));
}

void FakeImClient::removeDelegate(const ImClientDelegate* delegate) {
  std::lock_guard lock(mutex_);
  std::erase_if(delegates_, [delegate](const std::weak_ptr<ImClientDelegate>& w) {
    auto d = w.lock();
    return !d || d.get() == delegate;
  });
}

void FakeImClient::scriptLoginResults(std::vector<foundation::Status> results) {
  std::lock_guard lock(mutex_);
  loginResults_.assign(results.begin(), results.end());
}
void FakeImClient::scriptLogoutResults(std::vector<foundation::Status> results) {
  std::lock_guard lock(mutex_);
  logoutResults_.assign(results.begin(), results.end());
}
void FakeImClient::scriptNicknameResults(std::vector<foundation::Status> results) {
  std::lock_guard lock(mutex_);
  nicknameResults_.assign(results.begin(), results.end());
}
void FakeImClient::setUnreadCount(int count) {
  std::lock_guard lock(mutex_);
  unread_ = count;
}
void FakeImClient::setLoggedInUser(std::optional<std::string> username) {
  std::lock_guard lock(mutex_);
  username_ = username.value_or("");
}

void FakeImClient::emit(const ImEvent& event) {
  std::vector<std::weak_ptr<ImClientDelegate>> delegates;
  {
    std::lock_guard lock(mutex_);
    if (event.type == ImEventType::LoggedInFromOtherDevice || event.type == ImEventType::AccountRemoved) {
      username_.clear();
      autoLogin_ = false;
    }
    delegates = delegates_;
  }
  foundation::mainQueue().async([delegates = std::move(delegates), event] {
    for (const auto& w : delegates) {
      auto d = w.lock();
      if (!d) continue;
      switch (event.type) {
        case ImEventType::LoggedInFromOtherDevice: d->imClientDidLoginFromOtherDevice(); break;
        case ImEventType::AccountRemoved: d->imClientDidRemoveAccount(); break;
        case ImEventType::MessagesReceived: d->imClientDidReceiveMessages(event.messages); break;
        case ImEventType::Reconnected: d->imClientDidReconnect(); break;
        case ImEventType::Unknown: break;
      }
    }
  });
}

}  // namespace services
