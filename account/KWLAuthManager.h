#pragma once
// The process-wide holder of the user's verification state: the model of the last
// successful "/api/v4/getMyAccountBindings", or null before the first. Refreshed on demand
// (the record button, cash-out, the profile editor); a failed refresh keeps the previous
// model. Main queue only; the request's blocks are delivered there.
#include <functional>
#include <memory>

#include "platform/net/HttpError.h"

class KWLAccAuthenticationModel;

class KWLAuthManager {
 public:
  using Success = std::function<void(const std::shared_ptr<KWLAccAuthenticationModel>& authentication)>;
  using Failure = std::function<void(const net::HttpError& error)>;

  static KWLAuthManager& sharedInstance();

  // Stores the model of the reply (null when its "data" is missing or not a dictionary),
  // then calls `success` with it; on failure keeps the model and calls `failure`. Either
  // block may be empty.
  void refreshAuthentication(Success success, Failure failure);

  const std::shared_ptr<KWLAccAuthenticationModel>& authentication() const { return authentication_; }
  void setAuthentication(std::shared_ptr<KWLAccAuthenticationModel> authentication) {
    authentication_ = std::move(authentication);
  }

 private:
  KWLAuthManager() = default;
  std::shared_ptr<KWLAccAuthenticationModel> authentication_;
};
