#include "wallet/KWLInAppPurchaseManager.h"

#include <atomic>

namespace {
std::atomic<bool> made{false};
}

KWLInAppPurchaseManager& KWLInAppPurchaseManager::sharedInstance() {
  static KWLInAppPurchaseManager* manager = [] {
    made = true;
    return new KWLInAppPurchaseManager();
  }();
  return *manager;
}

bool KWLInAppPurchaseManager::hasSharedInstance() { return made; }

void KWLInAppPurchaseManager::addPayment(const std::string&) {
  purchasing_ = true;
  if (observer_) observer_(true);
}

void KWLInAppPurchaseManager::transactionDidLeavePurchasingState() {
  purchasing_ = false;
  if (observer_) observer_(false);
}
