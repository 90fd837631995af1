/*
 * Wraps the Facebook SDK object and turns its results into success and failure blocks. Binding
 * chains two steps: the SDK's login yields server parameters, which are then posted to bind the
 * account. Sharing builds a link message and moves to the main queue before it opens the dialog.
 * The manager has no fields; the blocks of each call travel in its closures.
 */
#include "sharing/KWLShareFacebookManager.h"

#include "platform/foundation/Json.h"

#include <utility>

#include "app/core/KWLAppKey.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/services/SocialSdk.h"
#include "sharing/KWLShareSiteParameters.h"

using foundation::Value;
using services::SocialSdk;
using services::SocialSite;

namespace {
std::shared_ptr<SocialSdk> sdk() { return SocialSdk::shared(SocialSite::Facebook); }
}  // namespace

KWLShareFacebookManager& KWLShareFacebookManager::shareInstance() {
  // Created on first use and never deleted, so callbacks that run late still find it.
  static auto* manager = new KWLShareFacebookManager();
  return *manager;
}

void KWLShareFacebookManager::registerAppWithApplication(const Value&) { sdk()->registerApp(KWLAppKey::appBundleID()); }

bool KWLShareFacebookManager::applicationOpenURL(const std::string& url, const std::optional<std::string>&) {
  return sdk()->handleOpenURL(url);
}

void KWLShareFacebookManager::applicationDidBecomeActive() {}

void KWLShareFacebookManager::loginFacebookWithSuccess(Success success, Failure failure) {
  sdk()->signIn([success = std::move(success), failure = std::move(failure)](
                    const foundation::Result<services::SocialAccount>& result) {
    if (!result) {
      if (failure) failure(result.error());
      return;
    }
    // A login can succeed and still lack the token or the user. That counts as failure 1, because
    // kwl_siteParameters would silently leave the empty field out.
    if (result->accessToken.empty() || result->userId.empty()) {
      if (failure) failure(foundation::Error{kErrorDomain, 1, "Facebook gave no token or user"});
      return;
    }
    if (success) success(kwl_siteParameters(*result));
  });
}

void KWLShareFacebookManager::bindSuccess(Success success, Failure failure) {
  // Both steps get the failure block, since either can end the chain: a failed login never reaches
  // the server, and a refused binding arrives as an HttpError that is converted first.
  loginFacebookWithSuccess(
      [success, failure](const Value& params) {
        KWLNetworkingManagerWallet::bindAccountWithAuthName(
            "facebook", params,
            [success](const Value& reply) {
              if (success) success(reply);
            },
            [failure](const net::HttpError& error) {
              if (failure) failure(error.toError());
            });
      },
      failure);
}

void KWLShareFacebookManager::logoutFacebookWithSuccess(Success success, Failure) {
  // Nothing is awaited from signOut, so success follows at once and the failure block is not used.
  sdk()->signOut();
  if (success) success(Value());
}

void KWLShareFacebookManager::shareFacebookWithviewController(const std::optional<std::string>& imageURL,
                                                              const std::optional<std::string>& contentURL,
                                                              const std::optional<std::string>& contentTitle,
                                                              const std::optional<std::string>& contentDescription,
                                                              Success success, Failure failure) {
  services::SocialShareMessage m;
  m.kind = services::SocialShareMessage::Kind::Link;
  m.pageURL = contentURL;
  m.title = contentTitle;
  m.imageURL = imageURL;
  m.description = contentDescription;
  // KWLShareHelper calls this from its serial queue, and the dialog belongs on the main one. The
  // message and blocks move into the closure because the caller's references may be gone when it
  // runs.
  foundation::mainQueue().async([m = std::move(m), success = std::move(success), failure = std::move(failure)] {
    sdk()->presentShareDialog(m, [success, failure](const foundation::Result<Value>& result) {
      // Only an object with a postId counts as a share and is tracked. Any other answer becomes
      // error 2, while an SDK error is passed on unchanged.
      if (result && result->is_object() && result->contains("postId")) {
        if (auto tracking = services::AdTrackingClient::shared()) tracking->customEvent(7);
        if (success) success(Value());
        return;
      }
      if (failure) failure(result ? foundation::Error{kErrorDomain, 2, "the dialog gave no post"} : result.error());
    });
  });
}
