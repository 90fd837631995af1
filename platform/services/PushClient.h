#pragma once
// The push-notification service client. It stands in for both halves of remote
// notifications: the system's registration (which issues the device token) and delivery of
// payloads to the app, and the push service's SDK (set-up with key, channel and production
// flag, token hand-over, alias, payload hand-over).
// Any thread; delegate calls run on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace services {

// Remote-notification types, a bit mask.
enum RemoteNotificationType : unsigned {
  RemoteNotificationTypeNone = 0,
  RemoteNotificationTypeBadge = 1,
  RemoteNotificationTypeSound = 2,
  RemoteNotificationTypeAlert = 4,
};

class PushClientDelegate {
 public:
  virtual ~PushClientDelegate() = default;
  // Registration succeeded; the token is the device's address at the push service.
  virtual void pushClientDidRegister(const std::string& /*deviceToken*/) {}
  virtual void pushClientDidFailToRegister(const foundation::Error& /*error*/) {}
  // A push arrived for this app; `payload` is its user-info dictionary.
  virtual void pushClientDidReceiveRemoteNotification(const foundation::Value& /*payload*/) {}
};

enum class PushErrorCode { Unknown = 0, NotSetUp = 1, NotRegistered = 2, InvalidPayload = 3, InvalidAlias = 4 };

class PushClient {
 public:
  virtual ~PushClient() = default;

  // SDK set-up at launch. `launchOptions` may carry the push that launched the app.
  virtual void setup(const foundation::Value& launchOptions, const std::string& appKey,
                     const std::string& channel, bool production) = 0;
  virtual bool isSetUp() const = 0;
  virtual void setDelegate(std::weak_ptr<PushClientDelegate> delegate) = 0;

  // Asks for remote notifications of `types` (a RemoteNotificationType mask); the token
  // reaches the delegate. Registration persists across launches.
  virtual void registerForRemoteNotifications(unsigned types) = 0;
  virtual bool isRegisteredForRemoteNotifications() const = 0;
  virtual unsigned registeredTypes() const = 0;

  // The app hands the device token to the SDK.
  virtual void registerDeviceToken(const std::string& deviceToken) = 0;
  virtual std::optional<std::string> deviceToken() const = 0;

  // Binds this device to an alias (a user identifier); `completion` (may be empty) runs on
  // the main queue.
  virtual void setAlias(const std::string& alias, std::function<void(foundation::Status)> completion) = 0;
  virtual std::optional<std::string> alias() const = 0;
  // Unbinds the device from its alias (sign-out), as setting the empty alias does with the
  // SDK; `completion` (may be empty) runs on the main queue.
  virtual void clearAlias(std::function<void(foundation::Status)> completion) { setAlias("", std::move(completion)); }

  // The app hands a received payload to the SDK (for its statistics).
  virtual void handleRemoteNotification(const foundation::Value& payload) = 0;

  // The system side: a push arrives. Delivered to the delegate on the main queue when
  // this device is registered and the payload is a dictionary; otherwise the error.
  virtual foundation::Status deliverRemoteNotification(const foundation::Value& payload) = 0;

  static std::shared_ptr<PushClient> shared();
  static void setShared(std::shared_ptr<PushClient> client);
  static void resetShared();
};

}  // namespace services
