#include "sharing/KWLShareTwitterManager.h"

#include "platform/foundation/Json.h"

#include <utility>

#include "network/KWLNetworkingManager+Wallet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/SocialSdk.h"
#include "sharing/KWLShareSiteParameters.h"

using foundation::Value;
using services::SocialSdk;
using services::SocialSite;

namespace {
std::shared_ptr<SocialSdk> sdk() { return SocialSdk::shared(SocialSite::Twitter); }
}  // namespace

KWLShareTwitterManager& KWLShareTwitterManager::shareInstance() {
  static auto* manager = new KWLShareTwitterManager();
  return *manager;
}

KWLShareLineManager& KWLShareLineManager::shareInstance() {
  static auto* manager = new KWLShareLineManager();
  return *manager;
}

void KWLShareTwitterManager::loginTwitterWithSuccess(Success success, Failure failure) {
  sdk()->signIn([success = std::move(success), failure = std::move(failure)](
                    const foundation::Result<services::SocialAccount>& result) {
    if (!result) {
      if (failure) failure(result.error());
      return;
    }
    if (result->accessToken.empty() || result->userId.empty()) {
      if (failure) failure(foundation::Error{kErrorDomain, 1, "Twitter gave no token or user"});
      return;
    }
    if (success) success(kwl_siteParameters(*result));
  });
}

void KWLShareTwitterManager::bindSuccess(Success success, Failure failure) {
  loginTwitterWithSuccess(
      [success, failure](const Value& params) {
        KWLNetworkingManagerWallet::bindAccountWithAuthName(
            "twitter", params,
            [success](const Value& reply) {
              if (success) success(reply);
            },
            [failure](const net::HttpError& error) {
              if (failure) failure(error.toError());
            });
      },
      failure);
}

void KWLShareTwitterManager::logoutTwitterWithSuccess(Success, Failure) { sdk()->signOut(); }

void KWLShareTwitterManager::shareTwitterWithviewController(const std::optional<std::string>& contentURL,
                                                             const std::optional<std::string>& contentTitle,
                                                             const std::optional<std::string>&, Success success,
                                                             Failure failure) {
  services::SocialShareMessage m;
  m.kind = services::SocialShareMessage::Kind::Link;
  m.title = contentTitle;  // the compose sheet's initial text
  m.pageURL = contentURL;
  foundation::mainQueue().async([m = std::move(m), success = std::move(success), failure = std::move(failure)] {
    auto twitter = sdk();
    if (!twitter->canPresentShareDialog()) {
      if (failure) failure(foundation::Error{kErrorDomain, 2, "no Twitter compose sheet on this device"});
      return;
    }
    twitter->presentShareDialog(m, [success, failure](const foundation::Result<Value>& result) {
      if (result) {
        if (success) success(Value());
      } else if (failure) {
        failure(result.error());
      }
    });
  });
}
