/*
 * Creates the one shared manager on first use.
 */
#include "wallet/KWLPaymentManager.h"

KWLPaymentManager& KWLPaymentManager::sharedInstance() {
  static KWLPaymentManager manager;
  return manager;
}
