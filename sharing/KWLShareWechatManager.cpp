/*
 * Runs WeChat authorization and sharing, each as a single pending request that WeChat's later
 * answer completes. An authorization goes out with a random state; the matching answer brings a
 * code, which is exchanged for tokens, then for the user, and finally handed to the caller or to
 * the server's bind call. A share is prepared on the calling thread, sent from the main queue and
 * finished by the next share answer. A newer request of either kind first fails the older one, and
 * a generation counter makes web replies of an abandoned authorization count for nothing.
 */
#include "sharing/KWLShareWechatManager.h"

#include "platform/foundation/Json.h"

#include <filesystem>
#include <utility>

#include "app/core/KWLAppKey.h"
#include "app/core/KWLUtility.h"
#include "app/core/NSLocale+KWLAdditions.h"
#include "network/KWLNetworkingManager+Wallet.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/services/AdTrackingClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "sharing/KWLShareRandom.h"
#include "sharing/KWLShareSiteParameters.h"
#include "sharing/KWLShareWebAPI.h"

using foundation::Value;
using services::SocialSdk;
using services::SocialShareMessage;
using services::SocialSite;

namespace {
constexpr const char* kLog = "KWLShareWechatManager";

// Replaced means a newer request took the place of this one. WebFailed covers requests that could
// not be made or got no reply, WebError a reply without usable tokens, and NoUser a refused user
// request.
enum ErrorCode { Unknown = 0, Refused = 1, Cancelled = 2, Replaced = 3, WebFailed = 4, WebError = 5, NoUser = 6 };

foundation::Error wechatError(ErrorCode code, std::string message) {
  return {KWLShareWechatManager::kErrorDomain, code, std::move(message)};
}

std::shared_ptr<SocialSdk> sdk() { return SocialSdk::shared(SocialSite::WeChat); }

// Treats empty text as missing, so later tests need only ask whether a value is there.
std::optional<std::string> textOf(const Value& v, const char* key) {
  auto t = foundation::textAt(v, key);
  if (t && t->empty()) return std::nullopt;
  return t;
}

// Goes through a temporary file because the image is written to a path. The random part of the
// name keeps two calls from sharing a file, and the file is removed whether or not writing worked.
// Any failure gives empty bytes.
std::string pngBytes(const ui::Image& image) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kwl-wechat-" + kwl_randomOAuthState() + ".png")).string();
  std::string bytes;
  if (image.writePng(path).ok()) bytes = foundation::readFile(path).valueOr("");
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return bytes;
}
}  // namespace

KWLShareWechatManager& KWLShareWechatManager::shareInstance() {
  static auto* manager = new KWLShareWechatManager();
  return *manager;
}

void KWLShareWechatManager::registerApp() {
  if (auto key = KWLAppKey::wechatAppKey()) sdk()->registerApp(*key);
}

// Passes this object as the receiver, so an address that WeChat opens the app with comes back
// through onWechatReq or onWechatResp.
bool KWLShareWechatManager::handleOpenURL(const std::string& url) { return sdk()->handleOpenURL(url, *this); }

bool KWLShareWechatManager::wechatInstalled() const {
  auto s = sdk();
  return s && s->isInstalled();
}

// Empty when no authorization is pending, and also once its answer was accepted, because
// onWechatResp clears the state then.
const std::string& KWLShareWechatManager::pendingState() const {
  static const std::string none;
  return pendingAuth_ ? pendingAuth_->state : none;
}

void KWLShareWechatManager::loginWeChatWithSuccess(Success success, Failure failure) {
  sendAuthReq(AuthKind::Login, std::move(success), std::move(failure));
}

void KWLShareWechatManager::bindSuccess(Success success, Failure failure) {
  sendAuthReq(AuthKind::Bind, std::move(success), std::move(failure));
}

// Login and bind differ only in the stored kind, which finishAuth reads at the end. The request is
// stored before it is sent, so that an answer finds its state and a refused send can go through
// failAuth.
void KWLShareWechatManager::sendAuthReq(AuthKind kind, Success success, Failure failure) {
  if (pendingAuth_) failAuth(wechatError(Replaced, "a newer WeChat authorization replaced this one"));
  // Makes replies to an earlier authorization's web requests stale, even if nothing was pending
  // any more.
  ++authGeneration_;
  pendingAuth_ = PendingAuth{kind, kwl_randomOAuthState(), std::move(success), std::move(failure)};
  if (!sdk()->sendAuthRequest(kAuthScope, pendingAuth_->state)) {
    failAuth(wechatError(Refused, "WeChat did not take the authorization request"));
  }
}

void KWLShareWechatManager::failAuth(const foundation::Error& error) {
  if (!pendingAuth_) return;
  // The block is taken out and the request cleared before the call, so the block may start a new
  // authorization without having it wiped here.
  auto failure = std::move(pendingAuth_->failure);
  pendingAuth_.reset();
  // A token or user reply still on its way now carries an old number and is ignored.
  ++authGeneration_;
  if (failure) failure(error);
}

void KWLShareWechatManager::finishAuth(const Value& siteParameters) {
  if (!pendingAuth_) return;
  // Moved to a local first, so the slot is already free when the caller's block runs.
  PendingAuth flow = std::move(*pendingAuth_);
  pendingAuth_.reset();
  if (flow.kind == AuthKind::Login) {
    if (flow.success) flow.success(siteParameters);
    return;
  }
  // The bind request keeps its own copies of the blocks and no longer depends on pendingAuth_, so
  // a new authorization cannot replace it.
  KWLNetworkingManagerWallet::bindAccountWithAuthName(
      "wechat", siteParameters,
      [success = flow.success](const Value& reply) {
        if (success) success(reply);
      },
      [failure = flow.failure](const net::HttpError& error) {
        if (failure) failure(error.toError());
      });
}

void KWLShareWechatManager::onWechatReq(const Value&) {
  // Requests from WeChat (fetch, show a message, launch) ask nothing of this app.
  foundation::logInfo(kLog, "WeChat request received");
}

void KWLShareWechatManager::onWechatResp(const Value& response) {
  foundation::logInfo(kLog, "WeChat response received");
  const auto type = foundation::textAt(response, "type").value_or("");
  // A missing code reads as -1, so an incomplete answer counts as a refusal and never as success.
  // Of the codes, 0 is success and -2 is the user's cancel.
  const auto errCode = foundation::numberAt(response, "errCode").value_or(-1);
  if (type == "send") {
    if (errCode == 0) {
      shareSuccess();
    } else {
      shareFailure(errCode == -2 ? wechatError(Cancelled, "the WeChat share was cancelled")
                                 : wechatError(Refused, "WeChat refused the share"));
    }
    return;
  }
  if (type != "auth") return;
  // An answer belongs to the pending request only when it carries that request's state.
  const auto state = foundation::textAt(response, "state");
  // A cleared state matches nothing, not even an answer whose own state is empty. An answer that
  // fails the test leaves the pending request untouched.
  if (!pendingAuth_ || pendingAuth_->state.empty() || !state || *state != pendingAuth_->state) {
    foundation::logWarning(kLog, "dropped a WeChat authorization answer that no pending request asked for");
    return;
  }
  // Checked after the state, so an error answer with a foreign state cannot end the pending
  // request.
  if (errCode != 0) {
    failAuth(errCode == -2 ? wechatError(Cancelled, "WeChat authorization cancelled")
                           : wechatError(Refused, "WeChat refused the authorization"));
    return;
  }
  auto code = textOf(response, "code");
  if (!code) {
    failAuth(wechatError(Refused, "WeChat's answer carries no code"));
    return;
  }
  // One answer per request: a replay of this answer finds no state to match.
  pendingAuth_->state.clear();
  getAccessTokenWithCode(*code);
}

// First of two web steps; a good reply leads to fetchUserInfo, and every other outcome ends in
// failAuth, unless the authorization was given up meanwhile.
void KWLShareWechatManager::getAccessTokenWithCode(const std::string& code) {
  const auto appId = KWLAppKey::wechatAppKey();
  const auto secret = KWLAppKey::wechatAppSecret();
  if (!appId || !secret) {
    failAuth(wechatError(WebFailed, "this variant has no WeChat app id or secret configured"));
    return;
  }
  Value query{{"appid", *appId}, {"secret", *secret}, {"code", code}, {"grant_type", "authorization_code"}};
  // Remembered by value and compared when the reply arrives. If the user starts again while the
  // request runs, the counter has moved on and the old reply can neither fail nor finish the new
  // authorization.
  const auto generation = authGeneration_;
  KWLShareWebAPI::get(SocialSite::WeChat, "/sns/oauth2/access_token", query,
                      [this, generation](const foundation::Result<Value>& reply) {
                        if (generation != authGeneration_) return;
                        if (!reply) {
                          failAuth(wechatError(WebFailed, "the WeChat token request failed: " + reply.error().message));
                          return;
                        }
                        const Value& r = *reply;
                        // An error arrives as an ordinary JSON reply with an errcode, so a
                        // successful request alone proves nothing.
                        if (!r.is_object() || r.contains("errcode")) {
                          failAuth(wechatError(WebError, "WeChat refused the code"));
                          return;
                        }
                        openID_ = textOf(r, "openid");
                        accessToken_ = textOf(r, "access_token");
                        refreshToken_ = textOf(r, "refresh_token");
                        // Despite the name, this is a lifetime in seconds; fetchUserInfo turns it
                        // into a point in time.
                        expiresAt_ = foundation::numberAt(r, "expires_in").value_or(0);
                        // fetchUserInfo dereferences both values without a test of its own, so it
                        // must not be reached without them.
                        if (!openID_ || !accessToken_) {
                          failAuth(wechatError(WebError, "WeChat's token reply has no open id or token"));
                          return;
                        }
                        fetchUserInfo();
                      });
}

void KWLShareWechatManager::fetchUserInfo() {
  Value query{{"access_token", *accessToken_}, {"openid", *openID_}, {"lang", kwl_appLanguageToWeChatLanguage()}};
  const auto generation = authGeneration_;
  KWLShareWebAPI::get(SocialSite::WeChat, "/sns/userinfo", query, [this, generation](const foundation::Result<Value>& reply) {
    if (generation != authGeneration_) return;
    if (!reply) {
      failAuth(wechatError(WebFailed, "the WeChat user request failed: " + reply.error().message));
      return;
    }
    const Value& user = *reply;
    if (!user.is_object() || user.contains("errcode")) {
      failAuth(wechatError(NoUser, "WeChat did not give the user"));
      return;
    }
    services::SocialAccount account;
    account.site = SocialSite::WeChat;
    account.userId = openID_.value_or("");
    account.accessToken = accessToken_.value_or("");
    account.refreshToken = refreshToken_;
    // Adds the lifetime to the current time: 7200 received at second 1000000 gives 1007200. When
    // WeChat sent no lifetime, the value is 0 and the account keeps no expiry.
    if (expiresAt_ > 0) {
      account.expiresAt = foundation::toUnixSeconds(foundation::Clock::current().wallNow()) + expiresAt_;
    }
    account.unionId = textOf(user, "unionid");
    account.name = textOf(user, "nickname");
    account.avatarURL = textOf(user, "headimgurl");
    finishAuth(kwl_siteParameters(account));
  });
}

void KWLShareWechatManager::shareWeChatTitle(const std::optional<std::string>& title,
                                             const std::optional<std::string>& message,
                                             const std::optional<std::string>& imageURL,
                                             const std::optional<std::string>& url, unsigned long type, Success success,
                                             Failure failure) {
  // Type 3, friends, becomes scene 0 and type 4, Moments, becomes scene 1. For any other type the
  // call returns without running a block.
  if (type != 3 && type != 4) return;
  sendWeChatTitle(title, message, imageURL, url, type == 3 ? 0 : 1, std::move(success), std::move(failure));
}

void KWLShareWechatManager::sendWeChatTitle(const std::optional<std::string>& title,
                                            const std::optional<std::string>& message,
                                            const std::optional<std::string>& imageURL,
                                            const std::optional<std::string>& url, int scene, Success success,
                                            Failure failure) {
  SocialShareMessage m;
  m.kind = SocialShareMessage::Kind::WebPage;
  m.title = title;
  m.description = message;
  m.pageURL = url;
  m.imageURL = imageURL;
  m.scene = scene;
  if (imageURL && !imageURL->empty()) {
    // Blocks the calling thread (the hub's share queue); a failed download sends no preview.
    const auto thumb = KWLUtility::imageURL(*imageURL, 1, 60, 60, std::string_view("png"));
    if (auto bytes = thumb ? KWLShareWebAPI::bytes(*thumb) : std::nullopt) m.thumbData = std::move(*bytes);
  } else {
    // Used only when there is no address at all; a failed download does not fall back to this
    // picture.
    m.thumbImageName = "share_1";
  }
  // pendingShare_ is used without a lock, so the message is handed to the main queue before
  // sendMessage touches it.
  foundation::mainQueue().async([this, m = std::move(m), success = std::move(success),
                                 failure = std::move(failure)]() mutable {
    sendMessage(std::move(m), std::move(success), std::move(failure));
  });
}

void KWLShareWechatManager::sendWeChatImage(const std::optional<std::string>& title,
                                            const std::optional<std::string>& message,
                                            const std::shared_ptr<const ui::Image>& image, int scene, Success success,
                                            Failure failure) {
  SocialShareMessage m;
  m.kind = SocialShareMessage::Kind::Image;
  m.title = title;
  m.description = message;
  m.scene = scene;
  if (image) {
    // Encoding and scaling are done before the hop, which keeps the file work off the main queue
    // when the caller is on another thread.
    m.imageData = pngBytes(*image);
    if (auto thumb = thumbImageWithImage(image, 90, 90)) m.thumbData = pngBytes(*thumb);
  } else {
    m.thumbImageName = "share_1";
  }
  foundation::mainQueue().async([this, m = std::move(m), success = std::move(success),
                                 failure = std::move(failure)]() mutable {
    sendMessage(std::move(m), std::move(success), std::move(failure));
  });
}

void KWLShareWechatManager::sendMessage(SocialShareMessage m, Success success, Failure failure) {
  m.tag = m.description;
  m.extension = "test";
  m.action = "<action>dotalist</action>";
  const int scene = m.scene;
  const bool webPage = m.kind == SocialShareMessage::Kind::WebPage;
  // The older share hears Replaced before the new one is tried, so it has ended even if WeChat
  // then refuses the new one.
  if (pendingShare_) shareFailure(wechatError(Replaced, "a newer WeChat share replaced this one"));
  if (!sdk()->sendShareRequest(m)) {
    // The new share is not pending yet, so its block is called directly and not through
    // shareFailure.
    if (failure) failure(wechatError(Refused, "WeChat did not take the share"));
    return;
  }
  if (webPage) {
    // Counted when WeChat takes the request, not when the user completes the share: event 4 for
    // Moments, 5 for friends. Image shares are not counted.
    if (auto tracking = services::AdTrackingClient::shared()) tracking->customEvent(scene == 1 ? 4 : 5);
  }
  pendingShare_ = PendingShare{std::move(success), std::move(failure)};
}

void KWLShareWechatManager::shareSuccess() {
  if (!pendingShare_) return;
  // Same order as in failAuth: take the block, free the slot, then call, so the block can start
  // another share.
  auto success = std::move(pendingShare_->success);
  pendingShare_.reset();
  if (success) success(Value());
}

void KWLShareWechatManager::shareFailure(const foundation::Error& error) {
  if (!pendingShare_) return;
  auto failure = std::move(pendingShare_->failure);
  pendingShare_.reset();
  if (failure) failure(error);
}

// Shrinks to fit inside the limits with the proportions kept, and never enlarges: an image already
// within both limits is returned as the same object.
std::shared_ptr<const ui::Image> KWLShareWechatManager::thumbImageWithImage(const std::shared_ptr<const ui::Image>& image,
                                                                            double limitWidth, double limitHeight) {
  if (!image) return nullptr;
  const auto size = image->size();
  if (size.width <= limitWidth && size.height <= limitHeight) return image;
  // Guards the divisions below; an image 0 wide and 200 high passes the first test and stops here.
  if (size.width <= 0 || size.height <= 0) return image;
  double width = limitWidth, height = limitHeight;
  // The side that is relatively longer gets its full limit and the other follows. With limits of
  // 90 x 90, 1920 x 1080 is wider than the box and becomes 90 x 50.625, while 1080 x 1920 becomes
  // 50.625 x 90.
  if (size.width / size.height > limitWidth / limitHeight) {
    height = limitWidth * size.height / size.width;
  } else {
    width = limitHeight * size.width / size.height;
  }
  // Filling distorts nothing here, because the frame already has the image's proportions.
  ui::ImageView view(ui::Rect{0, 0, width, height});
  view.setContentMode(ui::ContentMode::ScaleToFill);
  view.setImage(image);
  return ui::Renderer::snapshot(view, 1);
}

// Clears together the four values that one token reply sets, so no part of an old reply is left
// beside a new one.
void KWLShareWechatManager::forgetTokens() {
  openID_.reset();
  accessToken_.reset();
  refreshToken_.reset();
  expiresAt_ = 0;
}

// Drops the pending requests without calling their blocks, and raises the counter so that web
// replies still under way are ignored.
void KWLShareWechatManager::resetForTesting() {
  pendingAuth_.reset();
  pendingShare_.reset();
  ++authGeneration_;
  forgetTokens();
}
