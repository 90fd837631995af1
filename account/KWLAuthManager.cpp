/*
 * Requests the account bindings and keeps the decoded model in one shared instance. The reply
 * handler stores the model before it calls back, so a callback that reads authentication() already
 * sees the new value.
 */
#include "account/KWLAuthManager.h"

#include "models/account/KWLAccAuthenticationModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"

KWLAuthManager& KWLAuthManager::sharedInstance() {
  // Created on first use and never deleted, so a late reply can still reach it at exit.
  static auto* instance = new KWLAuthManager();
  return *instance;
}

void KWLAuthManager::refreshAuthentication(Success success, Failure failure) {
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getMyAccountBindings", foundation::Value::object(),
      [success = std::move(success)](const foundation::Value& reply) {
        const auto* data = foundation::find(reply, "data");
        auto model = data && data->is_object() ? KWLBaseModel::objectWithKeyValues<KWLAccAuthenticationModel>(*data)
                                               : nullptr;
        auto& manager = sharedInstance();
        manager.authentication_ = std::move(model);
        if (success) success(manager.authentication_);
      },
      [failure = std::move(failure)](const net::HttpError& error) {
        if (failure) failure(error);
      });
}
