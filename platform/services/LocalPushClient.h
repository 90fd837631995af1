#pragma once
// Push kept on this machine. Registration, the device token (64 hex digits, made once)
// and the alias are kept in <data root>/Library/Preferences/services.push.json, which
// follows the current data root; events go to Library/Logs/push.log without the key or
// the token. Any thread; delegate calls on the main queue.
#include <mutex>
#include <string>

#include "platform/services/PushClient.h"
#include "platform/services/ServiceLog.h"

namespace services {

class LocalPushClient : public PushClient {
 public:
  LocalPushClient();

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
  void clearAlias(std::function<void(foundation::Status)> completion) override;
  std::optional<std::string> alias() const override;
  void handleRemoteNotification(const foundation::Value& payload) override;
  foundation::Status deliverRemoteNotification(const foundation::Value& payload) override;

  std::string statePath() const;
  ServiceLog& log() { return log_; }

 private:
  struct State {
    bool registered = false;
    unsigned types = 0;
    std::string issuedToken;   // what registration gave this device
    std::string handedToken;   // what the app handed back to the SDK
    std::string alias;
  };
  void loadIfNeeded() const;  // under mutex_
  void save() const;          // under mutex_

  ServiceLog log_;
  mutable std::mutex mutex_;
  bool setUp_ = false;
  std::weak_ptr<PushClientDelegate> delegate_;
  mutable std::string loadedPath_;
  mutable State state_;
};

}  // namespace services
