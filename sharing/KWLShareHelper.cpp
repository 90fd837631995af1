/*
 * Sends sign-ins, sign-outs, opened URLs and shares to the manager of the matching network, chosen
 * by type number. Sign-in and sign-out call the manager directly, while shares go through one
 * serial queue and so start one after another. shareContent is a front for shareWithType that
 * takes its texts from a KWLShareKvs. The only state kept here is the Weibo refresh token, which
 * refershLoginInfoWithType fills and forgetSocialTokens clears.
 */
#include "sharing/KWLShareHelper.h"

#include "platform/foundation/Json.h"

#include <utility>

#include "app/core/KWLUtility.h"
#include "models/sharing/KWLShareContent.h"
#include "models/sharing/KWLShareKvs.h"
#include "platform/foundation/DispatchQueue.h"
#include "sharing/KWLShareFacebookManager.h"
#include "sharing/KWLShareSiteParameters.h"
#include "sharing/KWLShareTwitterManager.h"
#include "sharing/KWLShareType.h"
#include "sharing/KWLShareWechatManager.h"
#include "sharing/KWLShareWeiboManager.h"

namespace {
foundation::SerialQueue& shareQueue() {
  // One queue for the whole process, created on first use and never deleted, so shares from
  // anywhere keep their order.
  static auto* queue = new foundation::SerialQueue("com.qtx.qtx");
  return *queue;
}
}  // namespace

KWLShareHelper& KWLShareHelper::shareInstance() {
  static auto* helper = new KWLShareHelper();
  return *helper;
}

foundation::Value KWLShareHelper::siteParameters(const services::SocialAccount& account) {
  return kwl_siteParameters(account);
}

void KWLShareHelper::applicationDidFinishLaunchingWithOptions(const foundation::Value& launchOptions) {
  // Only Facebook is given the launch options. Twitter and Line have no registration step here.
  KWLShareFacebookManager::shareInstance().registerAppWithApplication(launchOptions);
  KWLShareWechatManager::shareInstance().registerApp();
  KWLShareWeiboManager::shareInstance().registerApp();
}

bool KWLShareHelper::applicationOpenURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                                        const foundation::Value&) {
  // The first manager to return true ends the search, so the order decides who gets a URL that
  // more than one would accept. Only Facebook is told the source application.
  if (KWLShareWeiboManager::shareInstance().handleOpenURL(url)) return true;
  if (KWLShareWechatManager::shareInstance().handleOpenURL(url)) return true;
  return KWLShareFacebookManager::shareInstance().applicationOpenURL(url, sourceApplication);
}

void KWLShareHelper::applicationDidBecomeActive() { KWLShareFacebookManager::shareInstance().applicationDidBecomeActive(); }

void KWLShareHelper::refershLoginInfoWithType(std::int64_t type) {
  // For another type refreshToken_ keeps the value read earlier.
  if (type != static_cast<std::int64_t>(KWLShareTypeWeibo)) return;
  refreshToken_ = KWLShareWeiboManager::shareInstance().refershWeiboLoginInfo();
}

void KWLShareHelper::loginWithType(std::int64_t type, LoginSuccess success, LoginFailure failure) {
  // Type 4 can be shared to but has no sign-in; WeChat signs in under 3 alone. An unhandled type
  // calls neither block, so a caller must not wait for an answer to one.
  switch (type) {
    case 2: KWLShareWeiboManager::shareInstance().loginWeiboWithSuccess(std::move(success), std::move(failure)); break;
    case 3: KWLShareWechatManager::shareInstance().loginWeChatWithSuccess(std::move(success), std::move(failure)); break;
    case 5: KWLShareFacebookManager::shareInstance().loginFacebookWithSuccess(std::move(success), std::move(failure)); break;
    case 6: KWLShareTwitterManager::shareInstance().loginTwitterWithSuccess(std::move(success), std::move(failure)); break;
    case 7: KWLShareLineManager::shareInstance().loginLineWithSuccess(std::move(success), std::move(failure)); break;
    default: break;
  }
}

void KWLShareHelper::logoutWithType(std::int64_t type, std::function<void()> success, std::function<void()> failure) {
  // The tokens go first, before any network answers, so they are dropped even if the sign-out then
  // fails or the type has no case below, as with 3.
  forgetSocialTokens();
  // The Facebook, Twitter and Line managers report a value or an error. These wrappers drop it to
  // fit the caller's blocks without arguments, which Weibo's manager takes as they are.
  auto done = [success](const foundation::Value&) {
    if (success) success();
  };
  auto failed = [failure](const std::optional<foundation::Error>&) {
    if (failure) failure();
  };
  switch (type) {
    case 2: KWLShareWeiboManager::shareInstance().logoutWeiboWithSuccess(success, failure); break;
    case 5: KWLShareFacebookManager::shareInstance().logoutFacebookWithSuccess(done, failed); break;
    case 6: KWLShareTwitterManager::shareInstance().logoutTwitterWithSuccess(done, failed); break;
    case 7: KWLShareLineManager::shareInstance().logoutLineWithSuccess(done, failed); break;
    default: break;
  }
}

void KWLShareHelper::forgetSocialTokens() {
  KWLShareWeiboManager::shareInstance().forgetTokens();
  KWLShareWechatManager::shareInstance().forgetTokens();
  // This copy was read from the Weibo manager earlier and would outlive the manager's own tokens
  // if it were not cleared with them.
  refreshToken_.reset();
}

void KWLShareHelper::shareContent(const std::shared_ptr<KWLShareKvs>& kvs, unsigned long type,
                                  const std::shared_ptr<ui::ViewController>& viewController) {
  // The content is chosen before the type's range is checked. The share then goes out with null
  // blocks, so the caller does not learn its outcome.
  auto content = KWLUtility::getShareContentWithType(static_cast<long>(type), kvs);
  shareWithType(type, viewController, content->contentURLPath(), content->contentTitle(), content->imageURLPath(),
                content->contentDescription(), nullptr, nullptr);
}

void KWLShareHelper::shareWithType(unsigned long type, const std::shared_ptr<ui::ViewController>&,
                                   const std::optional<std::string>& contentURL,
                                   const std::optional<std::string>& contentTitle,
                                   const std::optional<std::string>& imageURLString,
                                   const std::optional<std::string>& contentDescription, ShareSuccess success,
                                   ShareFailure failure) {
  // Relies on the share types running without a gap from Weibo to Line. A new type outside that
  // span would be dropped here even if it had a case below.
  if (type < KWLShareTypeWeibo || type > KWLShareTypeLine) return;
  // Capturing by value copies the strings and blocks behind the reference parameters, which may no
  // longer exist when the queue reaches this task.
  shareQueue().async([=] {
    switch (type) {
      case KWLShareTypeWeibo:
        // Each network gets only the fields its manager takes: Weibo and Line the description and
        // picture, Twitter everything but the picture.
        KWLShareWeiboManager::shareInstance().shareWeiboMessage(contentDescription, imageURLString, success, failure);
        break;
      case KWLShareTypeWechatFriends:
      case KWLShareTypeWechatMoments:
        // Friends and Moments share one method, which is passed the type to tell them apart.
        KWLShareWechatManager::shareInstance().shareWeChatTitle(contentTitle, contentDescription, imageURLString,
                                                                contentURL, type, success, failure);
        break;
      case KWLShareTypeFacebook:
        // This call only queues the dialog on the main queue and returns, so the next share in the
        // serial queue does not wait for the user's answer.
        KWLShareFacebookManager::shareInstance().shareFacebookWithviewController(
            imageURLString, contentURL, contentTitle, contentDescription, success, failure);
        break;
      case KWLShareTypeTwitter:
        KWLShareTwitterManager::shareInstance().shareTwitterWithviewController(contentURL, contentTitle,
                                                                               contentDescription, success, failure);
        break;
      case KWLShareTypeLine:
        KWLShareLineManager::shareInstance().shareLineMessage(contentDescription, imageURLString, success, failure);
        break;
      default:
        break;
    }
  });
}

bool KWLShareHelper::wechatInstalled() const { return KWLShareWechatManager::shareInstance().wechatInstalled(); }
