#pragma once
// The sandbox store. Its back end (the store's server) answers products requests and
// charges payments, returning a signed receipt; it is handed in, so the store knows no
// server. The queue is kept in a JSON file (written atomically at every change): a
// transaction stays there until finished, is delivered again to every new observer, and a
// transaction that was still being charged when the program ended is charged again under
// the same identifier at the next start (the back end answers a repeated charge with the
// first receipt). Configuration {"can_make_payments": bool (true)}. Events go to
// Library/Logs/store.log (identifiers and states; never a receipt).
//
// Threads: any thread; observers and completions on the main queue.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/services/InAppStore.h"
#include "platform/services/ServiceLog.h"

namespace services {

// The store's server. Completions may come on any thread, exactly once each.
class StoreBackend {
 public:
  using ChargeCompletion = std::function<void(const foundation::Result<std::string>& receipt)>;
  virtual ~StoreBackend() = default;
  virtual void products(const std::vector<std::string>& productIdentifiers,
                        InAppStore::ProductsCompletion completion) = 0;
  // Charges one payment; a failure whose code is in kStoreErrorDomain fails the
  // transaction, any other (no network) leaves it to be charged again later.
  virtual void charge(const std::string& transactionIdentifier, const StorePayment& payment,
                      ChargeCompletion completion) = 0;
};

class LocalInAppStore : public InAppStore, public std::enable_shared_from_this<LocalInAppStore> {
 public:
  LocalInAppStore(std::shared_ptr<StoreBackend> backend, std::string queueFile);
  LocalInAppStore(std::shared_ptr<StoreBackend> backend, std::string queueFile, const foundation::Value& configuration);

  bool canMakePayments() const override { return canMakePayments_; }
  void requestProducts(const std::vector<std::string>& productIdentifiers, ProductsCompletion completion) override;
  void addTransactionObserver(std::weak_ptr<StoreTransactionObserver> observer) override;
  void addPayment(const StorePayment& payment) override;
  void finishTransaction(const std::string& transactionIdentifier) override;
  std::vector<StoreTransaction> transactions() const override;

  // Charges again every transaction left purchasing (the next start does this at the
  // first observer; tests call it).
  void resumeCharges();
  void setCanMakePayments(bool can) { canMakePayments_ = can; }

 private:
  void charge(const std::string& transactionIdentifier);
  void update(const StoreTransaction& transaction);  // store, then tell the observers
  void deliver(const std::vector<StoreTransaction>& transactions);
  void load();
  void save();  // mutex_ held

  std::shared_ptr<StoreBackend> backend_;
  std::string queueFile_;
  bool canMakePayments_ = true;
  bool resumed_ = false;
  mutable std::mutex mutex_;
  std::vector<StoreTransaction> queue_;
  std::vector<std::weak_ptr<StoreTransactionObserver>> observers_;
  ServiceLog log_;
};

}  // namespace services
