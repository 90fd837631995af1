#pragma once
// The ad-tracking client: started with an app key and a channel; numbered custom events
// and the sign-in of a user. Any thread.
#include <memory>
#include <string>

namespace services {

class AdTrackingClient {
 public:
  virtual ~AdTrackingClient() = default;

  virtual void start(const std::string& appKey, const std::string& channel) = 0;
  // Custom events are numbered from 1; other numbers are refused (and logged).
  virtual void customEvent(int number) = 0;
  // A user signed in; `userId` is the account's identifier as text.
  virtual void signIn(const std::string& userId) = 0;

  static std::shared_ptr<AdTrackingClient> shared();
  static void setShared(std::shared_ptr<AdTrackingClient> client);
  static void resetShared();
};

}  // namespace services
