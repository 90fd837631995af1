/*
 * Holds the Weibo tokens and the one share waiting for the Weibo app, and chooses a share's route
 * by them. With a refresh token in memory, a share renews the token and then posts over the web;
 * without one it goes to the app, and onResp brings the answer. Sign-in fills the tokens in
 * memory, a renewal also writes them to the store, and refershWeiboLoginInfo reads them back from
 * there. Tokens and the pending share are plain members without a lock, so they are touched on the
 * main queue only.
 */
#include "sharing/KWLShareWeiboManager.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"

#include <utility>

#include "app/core/KWLInfoPlistManager.h"
#include "app/core/KWLUtility.h"
#include "models/base/KWLServerDateFormatter.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/services/AdTrackingClient.h"
#include "sharing/KWLShareSiteParameters.h"
#include "sharing/KWLShareWebAPI.h"

using foundation::Value;
using services::SocialSdk;
using services::SocialSite;

namespace {
constexpr const char* kLog = "KWLShareWeiboManager";
// Cancelled is given only for an app share the user called off. A failed sign-in passes on the
// SDK's own error, and Refused covers the rest: no token, nothing to share, or a share the SDK or
// the app turned down.
enum ErrorCode { Unknown = 0, NotInstalled = 1, Refused = 2, Cancelled = 3, RenewalFailed = 4, PostFailed = 5, Replaced = 6 };

foundation::Error weiboError(ErrorCode code, std::string message) {
  return {KWLShareWeiboManager::kErrorDomain, code, std::move(message)};
}

std::shared_ptr<SocialSdk> sdk() { return SocialSdk::shared(SocialSite::Weibo); }

// An empty text counts as absent, so a reply with "access_token": "" is handled like one without a
// token.
std::optional<std::string> textOf(const Value& v, const char* key) {
  auto t = foundation::textAt(v, key);
  if (t && t->empty()) return std::nullopt;
  return t;
}
}  // namespace

// The manager is never deleted, which is what lets the queued and web blocks below capture a raw
// this.
KWLShareWeiboManager& KWLShareWeiboManager::shareInstance() {
  static auto* manager = new KWLShareWeiboManager();
  return *manager;
}

void KWLShareWeiboManager::registerApp() {
  // The SDK's debug mode stays off: it would log requests with their tokens.
  if (auto key = KWLInfoPlistManager::sharedInstance().weiboAppKey()) sdk()->registerApp(*key);
}

bool KWLShareWeiboManager::isWeiboAppInstalled() const {
  auto s = sdk();
  return s && s->isInstalled();
}

bool KWLShareWeiboManager::handleOpenURL(const std::string& url) { return sdk()->handleOpenURL(url, *this); }

void KWLShareWeiboManager::loginWeiboWithSuccess(Success success, Failure failure) {
  signIn(std::move(success), std::move(failure), false, nullptr);
}

// Each way to fail has its own block: sendFailure when the app is missing, cancel when the
// authorization brings no account, failure when the server turns the binding down. Without a
// sendFailure block the sign-in is tried even if the app is not installed.
void KWLShareWeiboManager::bindSuccess(Success success, Failure cancel, Failure failure,
                                       std::function<void()> sendFailure) {
  if (!isWeiboAppInstalled() && sendFailure) {
    sendFailure();
    return;
  }
  signIn(std::move(success), std::move(cancel), true, std::move(failure));
}

// Shared by login and binding. Login ends with the parameters built from the account; binding
// sends the same parameters to the server and answers with its reply.
void KWLShareWeiboManager::signIn(Success success, Failure cancel, bool bind, Failure bindFailure) {
  sdk()->signIn([this, success = std::move(success), cancel = std::move(cancel), bind,
                 bindFailure = std::move(bindFailure)](const foundation::Result<services::SocialAccount>& result) {
    // A result that lacks the token or the user id is a failure too, although the SDK reported no
    // error; it then gets a Refused error made here.
    if (!result || result->accessToken.empty() || result->userId.empty()) {
      if (cancel) cancel(result ? std::optional(weiboError(Refused, "Weibo gave no token")) : std::optional(result.error()));
      return;
    }
    weiboToken_ = result->accessToken;
    weiboCurrentUserID_ = result->userId;
    // From here on shareWeiboMessage finds a refresh token and takes the web route.
    refreshToken_ = result->refreshToken;
    const Value params = kwl_siteParameters(*result);
    if (!bind) {
      if (success) success(params);
      return;
    }
    KWLNetworkingManagerWallet::bindAccountWithAuthName(
        "weibo", params,
        [success](const Value& reply) {
          if (success) success(reply);
        },
        [bindFailure](const net::HttpError& error) {
          if (bindFailure) bindFailure(error.toError());
        });
  });
}

void KWLShareWeiboManager::logoutWeiboWithSuccess(std::function<void()>, std::function<void()>) {
  sdk()->signOut();
  forgetTokens();
}

// Memory and store must be cleared together: with the stored values left behind, the next
// refershWeiboLoginInfo would bring the token back.
void KWLShareWeiboManager::forgetTokens() {
  weiboToken_.reset();
  weiboCurrentUserID_.reset();
  refreshToken_.reset();
  KWLUtility::weiboLogout();
}

// Token and user id are taken over even when the result is nullopt; only the refresh token depends
// on the expiry. A stored value that is missing leaves the member as it was.
std::optional<std::string> KWLShareWeiboManager::refershWeiboLoginInfo() {
  if (auto token = KWLUtility::oAuthToken()) weiboToken_ = token;
  if (auto uid = KWLUtility::oAuthUid()) weiboCurrentUserID_ = uid;
  const auto expires = KWLUtility::oAuthExpiresDate();
  if (!expires) return std::nullopt;
  const auto date = KWLServerDateFormatter::dateFromStringForServer(*expires);
  // An expiry equal to the present moment has already passed: stored 12:00:00 read at 12:00:00
  // gives nullopt.
  if (!date || *date <= foundation::Clock::current().wallNow()) return std::nullopt;
  auto refresh = KWLUtility::oAuthRefreshToken();
  if (!refresh) return std::nullopt;
  refreshToken_ = refresh;
  return refresh;
}

void KWLShareWeiboManager::shareWeiboMessage(const std::optional<std::string>& text,
                                             const std::optional<std::string>& imageURL, Success success,
                                             Failure failure) {
  // The picture for the app path is fetched here, on the caller's (share) queue.
  std::string imageData;
  if (imageURL && !imageURL->empty()) {
    if (auto url = KWLUtility::imageURL(*imageURL, 3, 1080, 1920, std::string_view("jpg"))) {
      // A failed download does not stop the share; it leaves the bytes empty, and shareThroughApp
      // falls back to a named thumbnail.
      imageData = KWLShareWebAPI::bytes(*url).value_or("");
    }
  }
  foundation::mainQueue().async([this, text, imageURL, imageData = std::move(imageData), success = std::move(success),
                                 failure = std::move(failure)]() mutable {
    // The route is chosen on the main queue, after the download, so it sees the tokens as they are
    // then. A failed renewal ends the share with RenewalFailed and does not fall back to the app.
    if (refreshToken_) {
      sendRefreshTokenRequest([this, text, imageURL, success, failure](const foundation::Result<Value>& reply) {
        if (!reply) {
          if (failure) failure(weiboError(RenewalFailed, "the Weibo token could not be renewed: " + reply.error().message));
          return;
        }
        sendWeiboMessage(text, imageURL, success, failure);
      });
      return;
    }
    if (!isWeiboAppInstalled()) {
      if (failure) failure(weiboError(NotInstalled, "Weibo is not installed"));
      return;
    }
    // Only absent values count as nothing to share; an empty string passes this test.
    if (!text && !imageURL) {
      if (failure) failure(weiboError(Refused, "nothing to share"));
      return;
    }
    shareThroughApp(text, std::move(imageData), std::move(success), std::move(failure));
  });
}

// There is one slot for a waiting share. If A waits and B arrives, A fails with Replaced (6)
// before B is sent. B enters the slot only once the SDK has taken it; a refused B is answered
// directly and leaves the slot empty.
void KWLShareWeiboManager::shareThroughApp(const std::optional<std::string>& text, std::string imageData,
                                           Success success, Failure failure) {
  services::SocialShareMessage m;
  m.kind = services::SocialShareMessage::Kind::Text;
  m.description = text;
  m.imageData = std::move(imageData);
  if (m.imageData.empty()) m.thumbImageName = "weibo_default.png";
  if (pendingShare_) answerShare(false, weiboError(Replaced, "a newer Weibo share replaced this one"));
  if (!sdk()->sendShareRequest(m)) {
    if (failure) failure(weiboError(Refused, "Weibo did not take the share"));
    return;
  }
  pendingShare_ = PendingShare{std::move(success), std::move(failure)};
}

void KWLShareWeiboManager::answerShare(bool ok, const std::optional<foundation::Error>& error) {
  if (!pendingShare_) return;
  PendingShare share = std::move(*pendingShare_);
  // Moving out of an optional leaves it engaged, so the reset is needed. It comes before the block
  // runs: a block that starts a new share finds the slot free, and a second answer finds nothing
  // to call.
  pendingShare_.reset();
  if (ok) {
    if (auto tracking = services::AdTrackingClient::shared()) tracking->customEvent(6);
    if (share.success) share.success(Value());
  } else if (share.failure) {
    share.failure(error);
  }
}

// Answers of another type are ignored. Code 0 succeeds, -2 becomes Cancelled (3) and other codes
// become Refused (2); a reply without a code is read as -1 and so fails.
void KWLShareWeiboManager::onResp(const Value& response) {
  if (foundation::textAt(response, "type").value_or("") != "send") return;
  const auto code = foundation::numberAt(response, "errCode").value_or(-1);
  answerShare(code == 0, code == 0 ? std::nullopt
                                   : std::optional(weiboError(code == -2 ? Cancelled : Refused, "the Weibo share did not go out")));
}

void KWLShareWeiboManager::sendRefreshTokenRequest(std::function<void(const foundation::Result<Value>&)> completion) {
  if (!refreshToken_) {
    if (completion) completion(weiboError(RenewalFailed, "no refresh token"));
    return;
  }
  Value form{{"client_id", KWLInfoPlistManager::sharedInstance().weiboAppKey().value_or("")},
             {"grant_type", "refresh_token"},
             {"refresh_token", *refreshToken_}};
  KWLShareWebAPI::postForm(SocialSite::Weibo, "/oauth2/access_token", form,
                           [this, completion = std::move(completion)](const foundation::Result<Value>& reply) {
                             // A reply that arrived but is no object or has no token fails like a
                             // lost connection. The completion gets the web call's own error if
                             // there is one, else RenewalFailed; the members and the store stay
                             // unchanged.
                             if (!reply || !reply->is_object() || !textOf(*reply, "access_token")) {
                               foundation::logWarning(kLog, "the Weibo token renewal failed");
                               if (completion) completion(reply ? foundation::Result<Value>(weiboError(RenewalFailed, "no token in the reply")) : reply);
                               return;
                             }
                             const Value& r = *reply;
                             weiboToken_ = textOf(r, "access_token");
                             weiboCurrentUserID_ = textOf(r, "uid");
                             // The reply may omit a new refresh token; the old one is then kept
                             // and saved again.
                             if (auto refresh = textOf(r, "refresh_token")) refreshToken_ = refresh;
                             // The lifetime in seconds becomes a wall-clock time: 3600 received at
                             // 10:00 is stored as 11:00. Without "expires_in" the expiry is the
                             // present moment, which refershWeiboLoginInfo treats as passed.
                             const double lifetime = foundation::numberAt(r, "expires_in").value_or(0);
                             const auto expiry = KWLServerDateFormatter::stringFromDateForServer(
                                 foundation::Clock::current().wallNow() + foundation::seconds(lifetime));
                             KWLUtility::saveOAuth(weiboToken_, weiboCurrentUserID_, refreshToken_, expiry);
                             // Runs last because the share's completion goes straight on to
                             // sendWeiboMessage, which reads the new weiboToken_.
                             if (completion) completion(r);
                           });
}

namespace {
// Posts a status form over the web API; the blocks hear how it went (the error itself is
// not passed on).
void postStatus(const Value& form, KWLShareWeiboManager::Success success, KWLShareWeiboManager::Failure failure) {
  KWLShareWebAPI::postForm(SocialSite::Weibo, "/2/statuses/share.json", form,
                           [success = std::move(success), failure = std::move(failure)](const foundation::Result<Value>& reply) {
                             // A call can succeed and still carry a refusal, so an "error_code" in
                             // the reply counts as a failure.
                             if (!reply || !reply->is_object() || reply->contains("error_code")) {
                               if (failure) failure(weiboError(PostFailed, "the Weibo status was not posted"));
                               return;
                             }
                             if (success) success(Value());
                           });
}
}  // namespace

// Uses the token as it stands at the call and renews nothing; a missing token or text is sent as
// an empty string.
void KWLShareWeiboManager::sendWeiboMessage(const std::optional<std::string>& text,
                                            const std::optional<std::string>& imageURL, Success success,
                                            Failure failure) {
  Value form{{"access_token", weiboToken_.value_or("")}, {"status", text.value_or("")}};
  if (imageURL && !imageURL->empty()) {
    form["url"] = *imageURL;
  } else {
    form["pic_name"] = "share_2.jpg";
  }
  postStatus(form, std::move(success), std::move(failure));
}

// The bytes come wrapped in ImageData because a plain std::string would convert to the optional
// address of the overload above. Base64 turns every 3 bytes into 4 characters, so 300 bytes add
// 400 to the form.
void KWLShareWeiboManager::sendWeiboMessage(const std::optional<std::string>& text, const ImageData& imageData,
                                            Success success, Failure failure) {
  Value form{{"access_token", weiboToken_.value_or("")}, {"status", text.value_or("")}};
  if (!imageData.bytes.empty()) form["pic"] = foundation::base64Encode(imageData.bytes);
  postStatus(form, std::move(success), std::move(failure));
}

// Unlike forgetTokens, this leaves the stored values alone, and a waiting share is dropped without
// an answer.
void KWLShareWeiboManager::resetForTesting() {
  weiboToken_.reset();
  weiboCurrentUserID_.reset();
  refreshToken_.reset();
  pendingShare_.reset();
}
