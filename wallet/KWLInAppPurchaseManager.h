#pragma once
// The buyer of gold-bar packages through the in-app purchase store. For one purchase it
// asks the server for an order, finds the store's product "<bundle id>.bar.<package id>",
// and queues a payment that carries the order id. Every purchased or restored transaction
// is kept in the pending-purchase store and finished only once its record is on disk (a
// transaction whose record could not be written stays in the store's queue and comes back
// at the next start); then the server validates the record, which is removed on any answer
// or an HTTP 400 and kept for the retry timer otherwise. The records belong to whoever
// bought: a receipt of another account's order (the server's 403 after an account switch)
// stays until its owner's session validates it, and nothing is sent while signed out.
// Outcomes are the two notifications below, matched by "orderID".
//
// The retry timer (300 s) checks the records 10 s after start-up, 90 s after a purchase
// starts, and again while a record is left; a record whose validation is in flight is not
// sent twice.
//
// Made once per process at launch (sharedInstance) so that it observes the payment queue
// from the start. Threads: main queue only; store callbacks hop back to it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/services/InAppStore.h"

class KWLGoldBarPackage;
class KWLInAppPurchaseTransationManager;
namespace foundation {
class Timer;
}

inline constexpr const char* KWLInAppPurchaseSuccessNotification = "KWLInAppPurchaseSuccessNotification";
inline constexpr const char* KWLInAppPurchaseFailureNotification = "KWLInAppPurchaseFailureNotification";
inline constexpr const char* KWLInAppPurchaseErrorDomain = "com.inapppurchase";

// Codes of KWLInAppPurchaseErrorDomain.
enum class KWLInAppPurchaseErrorCode {
  cannotMakePayments = 0,  // "该设备无法用苹果账号支付"
  noProduct = 1,           // "商品不存在"
  badNetwork = 2,          // "网络不好，请重试"
  noOrder = 3,             // "无法获取订单"
  notOnSale = 4,           // "商品不在售"
  purchaseFailed = 5,      // "购买没有成功"
};

class KWLInAppPurchaseManager : public services::StoreTransactionObserver,
                                public std::enable_shared_from_this<KWLInAppPurchaseManager> {
 public:
  using Success = std::function<void(std::int64_t orderID)>;
  using Failure = std::function<void(const foundation::Error& error)>;

  static KWLInAppPurchaseManager& sharedInstance();
  static bool hasSharedInstance();
  // Replaces the process-wide manager (tests; null: the next sharedInstance makes one).
  static void setSharedInstanceForTesting(std::shared_ptr<KWLInAppPurchaseManager> manager);
  // A manager over `store` and `records`, observing the store from now on (tests).
  static std::shared_ptr<KWLInAppPurchaseManager> create(std::shared_ptr<services::InAppStore> store,
                                                         KWLInAppPurchaseTransationManager& records,
                                                         std::string bundleIdentifier);
  ~KWLInAppPurchaseManager() override;

  // Starts the purchase of `package`; `success` gets the order id once the payment is
  // queued, `failure` an error of the domain above (codes 0, 1, 3, 4) when it stops before.
  void purchaseProduct(const KWLGoldBarPackage& package, Success success, Failure failure);
  // The product identifier of a package id.
  std::string productIdentifier(std::int64_t gbpID) const;
  // The error of a code, its text localized.
  static foundation::Error errorInfo(int code);

  // The retry check the timer runs.
  void vertifyUnFinishOrder();
  foundation::Timer& timer() { return *timer_; }
  bool isPurchasing() const { return purchasing_; }
  bool isObservingPaymentQueue() const { return true; }
  // Told true when a payment is queued and false when a transaction leaves the purchasing
  // state; the application delegate installs it at launch.
  void setPurchasingObserver(std::function<void(bool)> observer) { observer_ = std::move(observer); }

  void paymentQueueUpdatedTransactions(const std::vector<services::StoreTransaction>& transactions) override;

  KWLInAppPurchaseManager(std::shared_ptr<services::InAppStore> store, KWLInAppPurchaseTransationManager& records,
                          std::string bundleIdentifier);

 private:
  void start();
  void startTimerAfter(double seconds);
  void stopTimer();
  void setPurchasing(bool purchasing);
  void fetchProduct(const std::string& identifier, std::function<void(const services::StoreProduct&)> found,
                    Failure failure);
  void addPaymentToQueue(const services::StoreProduct& product, std::int64_t orderID);
  void saveTransaction(const services::StoreTransaction& transaction);
  void failureTransaction(const services::StoreTransaction& transaction);
  void vertifyTransactionID(const std::string& transactionID, const foundation::Value& record);
  static foundation::Value receiptRecord(const services::StoreTransaction& transaction);
  static std::optional<std::int64_t> stringToNumber(const std::string& text);

  std::shared_ptr<services::InAppStore> store_;
  KWLInAppPurchaseTransationManager& records_;
  std::string bundleIdentifier_;
  std::map<std::string, services::StoreProduct> availableProducts_;
  std::shared_ptr<foundation::Timer> timer_;
  std::set<std::string> validating_;  // transaction identifiers whose validation is in flight
  bool purchasing_ = false;
  std::function<void(bool)> observer_;
};
