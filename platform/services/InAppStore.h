#pragma once
// The in-app purchase store in the platform's terms: products requests, a payment queue
// whose observers learn every change of a transaction, and transactions that stay in the
// queue (and are delivered again, also to the next run of the program) until they are
// finished. A purchased transaction carries the receipt that the store's back end signed.
//
// Threads: any thread may call; observers and completions run on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace services {

inline constexpr const char* kStoreErrorDomain = "services.store";
// Codes of kStoreErrorDomain, as the store reports them in failed transactions.
enum class StoreErrorCode { Unknown = 0, ClientInvalid = 1, PaymentCancelled = 2, PaymentInvalid = 3, PaymentNotAllowed = 4 };

enum class StoreTransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3, Deferred = 4 };

struct StoreProduct {
  std::string productIdentifier;
  std::string localizedTitle;
  std::string price;  // as the store shows it
};

struct StoreProductsResponse {
  std::vector<StoreProduct> products;
  std::vector<std::string> invalidProductIdentifiers;
};

struct StorePayment {
  std::string productIdentifier;
  std::string applicationUsername;  // the app's own reference, handed back unchanged
};

struct StoreTransaction {
  std::string transactionIdentifier;  // set once the store made the transaction
  StorePayment payment;
  StoreTransactionState state = StoreTransactionState::Purchasing;
  std::string transactionReceipt;  // the signed receipt's bytes, for purchased and restored
  std::optional<foundation::Error> error;  // for failed
};

class StoreTransactionObserver {
 public:
  virtual ~StoreTransactionObserver() = default;
  virtual void paymentQueueUpdatedTransactions(const std::vector<StoreTransaction>& transactions) = 0;
};

class InAppStore {
 public:
  using ProductsCompletion = std::function<void(const foundation::Result<StoreProductsResponse>&)>;
  virtual ~InAppStore() = default;

  virtual bool canMakePayments() const = 0;
  virtual void requestProducts(const std::vector<std::string>& productIdentifiers, ProductsCompletion completion) = 0;
  // The observer is held weakly; the unfinished transactions are delivered to it at once.
  virtual void addTransactionObserver(std::weak_ptr<StoreTransactionObserver> observer) = 0;
  virtual void addPayment(const StorePayment& payment) = 0;
  // Takes the transaction out of the queue for good.
  virtual void finishTransaction(const std::string& transactionIdentifier) = 0;
  // The transactions still in the queue.
  virtual std::vector<StoreTransaction> transactions() const = 0;

  static std::shared_ptr<InAppStore> shared();
  static void setShared(std::shared_ptr<InAppStore> store);
  static void resetShared();
};

}  // namespace services
