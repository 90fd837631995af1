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
// link coming from any other web page is refused.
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
  // which disables web links and the verification screen).
  void skipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller,
               KWLURLSkipSource source = KWLURLSkipSource::InApp);
  // The live rooms' entry: presents instead of pushing and knows fewer hosts.
  void broadcastSkipURL(const std::optional<std::string>& url, std::shared_ptr<ui::ViewController> controller);
  // Replaces both purchase result blocks.
  void purchaseGoldBarSuccess(PurchaseSuccess success, PurchaseFailure failure);

  // "live_broadcast_of_user": reads the user and opens the broadcast, or says it ended.
  void showPlayerViewControllerBroadcastByUserID(std::optional<std::int64_t> userID);

  // The account verification screen comes with its own subsystem; until then the router
  // asks this factory for it (nothing opens when there is none).
  void setAccountVerificationScreenFactory(std::function<std::shared_ptr<ui::ViewController>(bool showClose)> f) {
    verificationFactory_ = std::move(f);
  }

 private:
  void purchase(const std::string& url, std::shared_ptr<ui::ViewController> controller);
  std::shared_ptr<ui::ViewController> verificationScreen(bool showClose) const;

  PurchaseSuccess purchaseSuccess_;
  PurchaseFailure purchaseFailure_;
  std::function<std::shared_ptr<ui::ViewController>(bool)> verificationFactory_;
};
