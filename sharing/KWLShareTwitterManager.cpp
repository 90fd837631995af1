/*
 * Signs in to Twitter through the SDK, turns the account into the server's site parameters, and
 * shares by compose sheet or by a signed REST post. Binding is the sign-in with one more step: its
 * parameters go on to the wallet networking call, and a failure in either step ends in the same
 * failure block. The compose sheet is driven from the main queue. The REST post prepares its
 * picture on a global queue first and returns to the main queue to sign and send.
 */
#include "sharing/KWLShareTwitterManager.h"

#include "platform/foundation/Json.h"

#include <utility>

#include "network/KWLNetworkingManager+Wallet.h"
#include "app/core/KWLUtility.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/AdTrackingClient.h"
#include "sharing/KWLShareWebAPI.h"
#include "platform/services/SocialSdk.h"
#include "sharing/KWLShareSiteParameters.h"

using foundation::Value;
using services::SocialSdk;
using services::SocialSite;

namespace {
std::shared_ptr<SocialSdk> sdk() { return SocialSdk::shared(SocialSite::Twitter); }
}  // namespace

// Created at the first call and never deleted, so blocks still queued at exit cannot meet a
// destroyed object.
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
    // A sign-in reported as successful still counts as failed when the token or user id is empty,
    // because bindSuccess sends these parameters straight on to the server.
    if (result->accessToken.empty() || result->userId.empty()) {
      if (failure) failure(foundation::Error{kErrorDomain, 1, "Twitter gave no token or user"});
      return;
    }
    if (success) success(kwl_siteParameters(*result));
  });
}

// The blocks are captured by copy, since the failure block is needed twice: by the sign-in and by
// the bind request that follows it.
void KWLShareTwitterManager::bindSuccess(Success success, Failure failure) {
  loginTwitterWithSuccess(
      [success, failure](const Value& params) {
        KWLNetworkingManagerWallet::bindAccountWithAuthName(
            "twitter", params,
            [success](const Value& reply) {
              if (success) success(reply);
            },
            [failure](const net::HttpError& error) {
              // The networking layer reports its own error type, so it is converted to the one
              // that Failure takes.
              if (failure) failure(error.toError());
            });
      },
      failure);
}

// Both blocks are dropped uncalled, so nothing may wait on them.
void KWLShareTwitterManager::logoutTwitterWithSuccess(Success, Failure) { sdk()->signOut(); }

void KWLShareTwitterManager::shareTwitterWithviewController(const std::optional<std::string>& contentURL,
                                                             const std::optional<std::string>& contentTitle,
                                                             const std::optional<std::string>&, Success success,
                                                             Failure failure) {
  // The message is filled on the calling thread and moved into the queued block, so the caller's
  // strings need not outlive this call.
  services::SocialShareMessage m;
  m.kind = services::SocialShareMessage::Kind::Link;
  m.title = contentTitle;  // the compose sheet's initial text
  m.pageURL = contentURL;
  foundation::mainQueue().async([m = std::move(m), success = std::move(success), failure = std::move(failure)] {
    auto twitter = sdk();
    // Asked just before presenting, so a device without the sheet gets error 2 instead of silence.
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

void KWLShareTwitterManager::shareTwitterMessage(const std::optional<std::string>& text,
                                                 const std::optional<std::string>& imageURL, Success,
                                                 Failure failure) {
  foundation::globalQueue().async([text, imageURL, failure = std::move(failure)] {
    std::optional<std::string> media;
    // Every step of the picture is optional: without an address, a sized address or downloaded
    // bytes, media stays empty and the status is posted with its text alone.
    if (imageURL && !imageURL->empty()) {
      if (auto sized = KWLUtility::imageURL(*imageURL, 1, 120, 212, "jpg")) {
        if (auto bytes = KWLShareWebAPI::bytes(*sized); bytes && !bytes->empty()) {
          const std::string encoded = foundation::base64Encode(*bytes);
          std::string lines;
          // Cuts the Base64 text every 64 characters, with a line break between lines but none
          // after the last. For example, 100 bytes encode to 136 characters, giving lines of 64,
          // 64 and 8.
          for (std::size_t at = 0; at < encoded.size(); at += 64) {
            if (at) lines += "\r\n";
            lines += encoded.substr(at, 64);
          }
          media = std::move(lines);
        }
      }
    }
    foundation::mainQueue().async([text, media = std::move(media), failure] {
      Value parameters = Value::object();
      if (text) parameters["status"] = *text;
      if (media) parameters["media"] = *media;
      const std::string path = "/1.1/statuses/update.json";
      // postForm looks the origin up by itself, but the signature covers the full address, so it
      // is needed here too.
      auto host = KWLShareWebAPI::origin(SocialSite::Twitter);
      if (!host) {
        if (failure) failure(foundation::Error{kErrorDomain, 3, "no Twitter API host is configured"});
        return;
      }
      // Method, address and parameters must be the very ones postForm sends below; changing one
      // after this point makes the signature wrong.
      auto authorization = sdk()->signedRequestAuthorization("POST", *host + path, parameters);
      if (!authorization) {
        if (failure) failure(authorization.error());
        return;
      }
      KWLShareWebAPI::postForm(
          SocialSite::Twitter, path, parameters,
          [](const foundation::Result<Value>& reply) {
            if (!reply) return;
            if (auto tracking = services::AdTrackingClient::shared()) tracking->customEvent(8);
          },
          {{"Authorization", authorization.value()}});
    });
  });
}
