#pragma once
// A scripted push client for tests. Calls: "setup" {launch_options, app_key, channel,
// production}, "register" {types}, "device_token" {token}, "alias" {alias},
// "handle_payload" {payload}. Registration answers with `scriptedToken` (or the scripted
// registration error) on the main queue; setAlias answers with the scripted status.
// Any thread.
#include <mutex>

#include "platform/services/CallLog.h"
#include "platform/services/PushClient.h"

namespace services {

class FakePushClient : public PushClient {
 public:
  void setup(const foundation::Value& launchOptions, const std::string& appKey, const std::string& channel,
             bool production) override;
  bool isSetUp() const override;
  void setDelegate(std::weak_ptr<PushClientDelegate> delegate) override;
  void registerForRemoteNotifications(unsigned types) override;
  bool isRegisteredForRemoteNotifications() const override;
  unsigned registeredTypes() const override;
  void registerDeviceToken(const std::string& deviceToken) override;
  std::optional<std::string> deviceToken() const override;
  void setAlias(const std::string& alias, std::function<void(foundation::Status)> completion) override;
  std::optional<std::string> alias() const override;
  void handleRemoteNotification(const foundation::Value& payload) override;
  foundation::Status deliverRemoteNotification(const foundation::Value& payload) override;

  // Scripting.
  void setRegistered(bool registered, unsigned types = 7);
  void setScriptedToken(std::string token);
  void setRegistrationError(std::optional<foundation::Error> error);
  void setAliasStatus(foundation::Status status);

  CallLog calls;

 private:
  mutable std::mutex mutex_;
  bool setUp_ = false;
  bool registered_ = false;
  unsigned types_ = 0;
  std::string scriptedToken_ = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  std::optional<foundation::Error> registrationError_;
  foundation::Status aliasStatus_;
  std::optional<std::string> token_;
  std::optional<std::string> alias_;
  std::weak_ptr<PushClientDelegate> delegate_;
};

}  // namespace services
