/*
 * Routes a link by its scheme prefix first and its host second, then opens a page, a profile, a
 * player or a payment. skipURL is the wide entry and pushes onto the caller's navigation stack;
 * broadcastSkipURL presents modally and hands the hosts it shares back to skipURL. Links that
 * match no branch are dropped silently. Purchases run through two asynchronous steps, a server
 * request and then the payment aggregator, and report through the pair of blocks stored on the
 * shared instance. Those blocks and the verification factory are the state the methods share, so
 * they must be installed before a link needs them.
 */
#include "shell/KWLURLSkip.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLAppKey.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "models/app/KWLRemoteNotificationUserInfo.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Log.h"
#include "platform/services/PaymentAggregator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TopBarMessage.h"
#include "settings/KWLWebViewController.h"
#include "shell/KWLRemoteNotificationRouting.h"

namespace {
constexpr const char* kLog = "KWLURLSkip";
// Searching backwards from position 0 can match at the start and nowhere else, so "https" passes
// the "http" test while "xhttp" fails it.
bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

// The instance is allocated once and never deleted, so the purchase callbacks that capture `this`
// stay valid however late they arrive.
KWLURLSkip& KWLURLSkip::shareInstance() {
  static KWLURLSkip* router = new KWLURLSkip();
  return *router;
}

// The blocks stay installed from one purchase to the next. Both are tested before being called, so
// passing empty ones silences the results.
void KWLURLSkip::purchaseGoldBarSuccess(PurchaseSuccess success, PurchaseFailure failure) {
  purchaseSuccess_ = std::move(success);
  purchaseFailure_ = std::move(failure);
}

std::shared_ptr<ui::ViewController> KWLURLSkip::verificationScreen(bool showClose) const {
  return verificationFactory_ ? verificationFactory_(showClose) : nullptr;
}

void KWLURLSkip::showVerificationUnavailable(ui::ViewController& controller) {
  foundation::logWarning(kLog, "account verification screen not available");
  ui::TopBarMessage::show(*controller.view(), KWLLocalizedString("账号认证暂不可用"));
}

void KWLURLSkip::skipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller,
                         KWLURLSkipSource source) {
  if (!url) return;
  const auto parts = KWLURLParts::parse(*url);
  if (startsWith(parts.scheme, "http")) {
    // Pushing needs a navigation stack, so a controller outside one makes the link do nothing.
    if (!controller || !controller->navigationController()) return;
    controller->navigationController()->pushViewController(std::make_shared<KWLWebViewController>("", *url), true);
    return;
  }
  if (!startsWith(parts.scheme, "kwl")) return;
  const auto& host = parts.host;
  if (host == "broadcasts") {
    KWLRemoteNotificationRouting::showPlayerViewControllerWithBroadcastID(
        KWLRemoteNotificationUserInfo::parseBroadcastIDFromURL(*url), std::nullopt, ui::ApplicationState::Inactive);
  } else if (host == "users") {
    KWLRemoteNotificationRouting::showUsersWithUserID(KWLRemoteNotificationUserInfo::parseUserIDFromURL(*url));
  } else if (host == "live_broadcast_of_user") {
    showPlayerViewControllerBroadcastByUserID(KWLRemoteNotificationUserInfo::parseUserIDFromBroadcastUserURL(*url));
  } else if (host == "certificates") {
    if (!controller || !controller->navigationController()) return;
    auto screen = verificationScreen(false);
    // The controller was checked above, which is what makes dereferencing it for the message
    // valid.
    if (!screen) {
      showVerificationUnavailable(*controller);
      return;
    }
    screen->setHidesBottomBarWhenPushed(true);
    controller->navigationController()->pushViewController(screen, true);
  } else if (host == "messages") {
    KWLRemoteNotificationRouting::jumpToConversationListVC();
  } else if (host == "purchase_bars") {
    // This is an allow list: a source added to the enum later is refused until it is named here.
    // The other hosts ignore the source.
    if (source != KWLURLSkipSource::InApp && source != KWLURLSkipSource::ProductPage) {
      foundation::logWarning(kLog, "purchase link from a page outside the product's site refused");
      return;
    }
    purchase(*url, std::move(controller));
  }
}

void KWLURLSkip::broadcastSkipURL(const std::optional<std::string>& url,
                                  std::shared_ptr<ui::ViewController> controller) {
  if (!url) return;
  const auto parts = KWLURLParts::parse(*url);
  if (startsWith(parts.scheme, "http")) {
    if (!controller) return;
    // A presented page has no stack of its own, so it is wrapped in a new navigation controller.
    auto nav = std::make_shared<KWLBaseNavigationController>(std::make_shared<KWLWebViewController>("", *url));
    controller->presentViewController(nav, true);
    return;
  }
  if (!startsWith(parts.scheme, "kwl")) return;
  const auto& host = parts.host;
  if (host == "broadcasts" || host == "users" || host == "live_broadcast_of_user") {
    // Passing InApp opens no way to a purchase, because skipURL parses the same link again and
    // just these three hosts get here. They don't use the controller either, so it may be null.
    skipURL(url, controller, KWLURLSkipSource::InApp);
  } else if (host == "certificates" && controller) {
    auto screen = verificationScreen(true);
    if (!screen) {
      showVerificationUnavailable(*controller);
      return;
    }
    screen->setHidesBottomBarWhenPushed(true);
    controller->presentViewController(std::make_shared<KWLBaseNavigationController>(screen), true);
  }
}

// A missing ID is sent as 0. A reply without a user, or with a user who has no live broadcast,
// ends in the alert; a failed request has no handler here.
void KWLURLSkip::showPlayerViewControllerBroadcastByUserID(std::optional<std::int64_t> userID) {
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/readUser", foundation::Value{{"user_id", userID.value_or(0)}},
      [](const foundation::Value& reply) {
        auto user = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(reply, "data.user"));
        if (user && user->liveBroadcastID()) {
          KWLRemoteNotificationRouting::showPlayerViewControllerWithBroadcastID(user->liveBroadcastID(), std::nullopt,
                                                                                 ui::ApplicationState::Inactive);
          return;
        }
        ui::AlertView::alert("", KWLLocalizedString("直播已结束"), {}, std::nullopt,
                             {KWLLocalizedString("确定")})
            ->show();
      },
      nullptr);
}

// Checks the link completely before the server is contacted. For "purchase_bars/12/alipay" the
// package ID 12 is read from index 1 and the channel from index 2, which is why at least three
// path components are required.
void KWLURLSkip::purchase(const std::string& url, std::shared_ptr<ui::ViewController> controller) {
  const auto parts = KWLURLParts::parse(url);
  if (parts.pathComponents.size() < 3) return;
  const std::int64_t packageID = KWLRemoteNotificationUserInfo::longLongValue(parts.pathComponents[1]);
  const std::string channel = parts.pathComponents[2];
  std::optional<std::string> scheme;
  if (channel == "alipay") scheme = KWLAppKey::alipayAppKey();
  else if (channel == "wechat") scheme = KWLAppKey::wechatAppKey();
  // An unknown channel leaves the scheme unset and stops here, as does an empty key. Neither
  // purchase block is called in that case.
  if (!scheme || scheme->empty()) return;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/purchaseBars", foundation::Value{{"channel", channel}, {"bar_product_id", packageID}},
      [this, controller, scheme = *scheme](const foundation::Value& reply) {
        const auto* charge = foundation::findPath(reply, "data.pingpp_charge");
        services::PaymentAggregator::shared()->createPayment(
            charge ? *charge : foundation::Value(), controller, scheme, [this](const services::PaymentOutcome& outcome) {
              // The block is read when the outcome arrives, so one replaced during the payment
              // receives the result.
              if (!purchaseSuccess_) return;
              // Success gives (true, false), cancellation (false, true) and any other outcome
              // (false, false). A payment that fails is therefore reported here, while the failure
              // block reports errors of the purchaseBars request.
              if (outcome.result == services::kPaymentResultSuccess) purchaseSuccess_(true, false);
              else if (outcome.result == services::kPaymentResultCancel) purchaseSuccess_(false, true);
              else purchaseSuccess_(false, false);
            });
      },
      [this](const net::HttpError& error) {
        if (purchaseFailure_) purchaseFailure_(error);
      });
}
