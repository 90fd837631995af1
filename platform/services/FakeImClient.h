#pragma once
// A scripted messaging client for tests. Results of login, logout, bindDeviceToken and
// setPushNickname come from queues (empty queue: success); the unread count is set by the
// test; emit() sends an event to the delegates on the main queue, as the cloud would.
// Calls: "initialize" {app_key, apns_cert_name}, "login" {username} (never the password),
// "logout" {unbind}, "bind_device_token" {token}, "set_push_nickname" {nickname},
// "block" {username, direction}, "unblock" {username}, "set_auto_login" {value},
// "unread_count". Any thread.
#include <deque>
#include <mutex>

#include "platform/services/CallLog.h"
#include "platform/services/ImClient.h"

namespace services {

class FakeImClient : public ImClient {
 public:
  foundation::Status initialize(const ImOptions& options) override;
  bool isInitialized() const override;
  foundation::Status login(const std::string& username, const std::string& password) override;
  foundation::Status logout(ImDeviceTokenUnbinding unbinding) override;
  bool isLoggedIn() const override;
  std::optional<std::string> currentUsername() const override;
  bool isAutoLogin() const override;
  void setAutoLogin(bool autoLogin) override;
  foundation::Status bindDeviceToken(const std::string& deviceToken) override;
  int unreadMessagesCount() const override;
  std::optional<std::string> pushNickname() const override;
  foundation::Status setPushNickname(const std::string& nickname) override;
  foundation::Status addUserToBlockList(const std::string& username, ImBlockDirection direction) override;
  foundation::Status removeUserFromBlockList(const std::string& username) override;
  std::vector<std::string> blockList() const override;
  void addDelegate(std::weak_ptr<ImClientDelegate> delegate) override;
  void removeDelegate(const ImClientDelegate* delegate) override;

  // Scripting.
  void scriptLoginResults(std::vector<foundation::Status> results);
  void scriptLogoutResults(std::vector<foundation::Status> results);
  void scriptNicknameResults(std::vector<foundation::Status> results);
  void setUnreadCount(int count);
  void setLoggedInUser(std::optional<std::string> username);
  void emit(const ImEvent& event);

  mutable CallLog calls;

 private:
  static foundation::Status next(std::deque<foundation::Status>& queue);
  mutable std::mutex mutex_;
  bool initialized_ = false;
  std::string username_;
  bool autoLogin_ = false;
  std::string token_;
  std::string nickname_;
  int unread_ = 0;
  std::vector<std::string> blocked_;
  std::deque<foundation::Status> loginResults_, logoutResults_, nicknameResults_;
  std::vector<std::weak_ptr<ImClientDelegate>> delegates_;
};

}  // namespace services
