#pragma once
// The gold-bar purchase manager. Made once per process at launch so that it watches the
// payment queue from the start; while a payment is in the queue it tells the application
// (the application delegate's isUserPurchasing). The purchase flow itself belongs to the
// wallet screens. Main queue.
#include <functional>
#include <string>

class KWLInAppPurchaseManager {
 public:
  static KWLInAppPurchaseManager& sharedInstance();
  static bool hasSharedInstance();

  bool isObservingPaymentQueue() const { return true; }
  // A payment joins the queue / its transaction leaves the purchasing state.
  void addPayment(const std::string& productIdentifier);
  void transactionDidLeavePurchasingState();
  bool isPurchasing() const { return purchasing_; }

  // Told true when a payment is added and false when its transaction leaves the
  // purchasing state; the application delegate installs it at launch.
  void setPurchasingObserver(std::function<void(bool)> observer) { observer_ = std::move(observer); }

 private:
  KWLInAppPurchaseManager() = default;
  bool purchasing_ = false;
  std::function<void(bool)> observer_;
};
