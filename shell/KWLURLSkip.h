#pragma once
// The app-link router. Web links ("http…") open the in-app web page; "kwl…" links open what
// their host names: "broadcasts/<id>" the player, "users/<id>" the profile card,
// "live_broadcast_of_user/<id>" that user's live broadcast, "certificates" the account
// verification screen, "messages" the conversation list and
// "purchase_bars/<package id>/<alipay|wechat>" a gold-bar purchase through the payment
// aggregator. Scheme tests are prefix tests.
//
// A purchase spends the user's money, so purchase links are honoured only when a person
// tapped them inside the application or a page of the product's own site opened them; a
// link coming from any other web page, or from a caller that does not say where it comes
// from, is refused.
//
// Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/KWLURLSkipSource.h"
#include "platform/net/HttpError.h"

namespace ui {
class ViewController;
}

class KWLURLSkip {
 public:
  using PurchaseSuccess = std::function<void(bool success, bool cancelled)>;
  using PurchaseFailure = std::function<void(const net::HttpError& error)>;

  static KWLURLSkip& shareInstance();

  // The general entry; `controller` pushes pages and presents the payment (may be null,
  // which disables web links and the verification screen). Callers name the link's source;
  // an unknown source is not trusted with purchases.
  void skipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller,
               KWLURLSkipSource source = KWLURLSkipSource::Unknown);
  // The live rooms' entry: presents instead of pushing and knows fewer hosts.
  void broadcastSkipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller);
  // Replaces both purchase result blocks.
  void purchaseGoldBarSuccess(PurchaseSuccess success, PurchaseFailure failure);

  // "live_broadcast_of_user": reads the user and opens the broadcast, or says it ended.
  void showPlayerViewControllerBroadcastByUserID(std::optional<std::int64_t> userID);

  // The account verification screen comes from the account subsystem, which the
  // application shell installs here at start-up. Without one, "certificates" links tell the
  // user in a top message that the screen is not available.
  void setAccountVerificationScreenFactory(std::function<std::shared_ptr<ui::ViewController>(bool showClose)> f) {
    verificationFactory_ = std::move(f);
  }

 private:
  void purchase(const std::string& url, std::shared_ptr<ui::ViewController> controller);
  std::shared_ptr<ui::ViewController> verificationScreen(bool showClose) const;
  static void showVerificationUnavailable(ui::ViewController& controller);

  PurchaseSuccess purchaseSuccess_;
  PurchaseFailure purchaseFailure_;
  std::function<std::shared_ptr<ui::ViewController>(bool)> verificationFactory_;
};
