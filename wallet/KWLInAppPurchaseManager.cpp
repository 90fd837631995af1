/*
 * Carries a purchase from a server order through a store payment to server validation, and retries
 * validations that got no final answer. The order id travels inside the payment as its
 * applicationUsername, so a transaction that comes back can be matched to its order without any
 * state held here. A paid transaction then takes two paths at once: its record goes to disk, after
 * which the store transaction is finished, and the same record goes to the server. Callbacks that
 * touch the manager hold it weakly. Instances must come from create, since the timer exists only
 * after start has run.
 */
#include "wallet/KWLInAppPurchaseManager.h"

#include <atomic>
#include <charconv>

#include "app/core/KWLAppKey.h"
#include "app/core/KWLUtility.h"
#include "models/wallet/KWLGoldBarPackage.h"
#include "network/KWLNetworkingManager+InPurchase.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Timer.h"
#include "wallet/KWLInAppPurchaseTransationManager.h"

namespace {

constexpr const char* kComponent = "KWLInAppPurchaseManager";
// In seconds, like the two below. It is also the delay with which a parked timer is armed again
// after a failed validation.
constexpr double kRetryInterval = 300;
constexpr double kFirstCheck = 10;
constexpr double kCheckAfterPurchase = 90;

// An atomic beside the pointer, so hasSharedInstance can answer without building the manager,
// which would start observing the payment queue.
std::atomic<bool> made{false};

// The texts double as the keys handed to KWLLocalizedString, so editing one changes its lookup.
// Null marks a code without a text, for which errorInfo gives an empty message.
const char* codeText(int code) {
  switch (code) {
    case 0: return "该设备无法用苹果账号支付";
    case 1: return "商品不存在";
    case 2: return "网络不好，请重试";
    case 3: return "无法获取订单";
    case 4: return "商品不在售";
    case 5: return "购买没有成功";
    default: return nullptr;
  }
}

foundation::Value errorValue(const foundation::Error& error) {
  return {{"domain", error.domain}, {"code", error.code}, {"message", error.message}};
}

// The "error" key is present only when a store transaction failed; a failed validation posts the
// order id alone. Order id 0 stands for a payment whose order id could not be read.
void postFailure(std::int64_t orderID, const std::optional<foundation::Error>& error) {
  foundation::Value info{{"orderID", orderID}};
  if (error) info["error"] = errorValue(*error);
  foundation::NotificationCenter::defaultCenter().post(KWLInAppPurchaseFailureNotification, nullptr, info);
}

}  // namespace

namespace {
std::shared_ptr<KWLInAppPurchaseManager>& sharedManager() {
  static std::shared_ptr<KWLInAppPurchaseManager> manager;
  return manager;
}
}  // namespace

KWLInAppPurchaseManager& KWLInAppPurchaseManager::sharedInstance() {
  auto& manager = sharedManager();
  if (!manager) {
    // Set before create, which already registers with the store, so hasSharedInstance is true for
    // code that runs during that registration.
    made = true;
    manager = create(services::InAppStore::shared(), KWLInAppPurchaseTransationManager::shareInstance(),
                     KWLAppKey::appBundleID());
  }
  return *manager;
}

void KWLInAppPurchaseManager::setSharedInstanceForTesting(std::shared_ptr<KWLInAppPurchaseManager> manager) {
  sharedManager() = std::move(manager);
}

bool KWLInAppPurchaseManager::hasSharedInstance() { return made; }

std::shared_ptr<KWLInAppPurchaseManager> KWLInAppPurchaseManager::create(std::shared_ptr<services::InAppStore> store,
                                                                         KWLInAppPurchaseTransationManager& records,
                                                                         std::string bundleIdentifier) {
  auto manager = std::make_shared<KWLInAppPurchaseManager>(std::move(store), records, std::move(bundleIdentifier));
  // A separate step because weak_from_this is empty until a shared_ptr owns the object: run from
  // the constructor, start would register an expired observer and give the timer a weak pointer
  // that never locks.
  manager->start();
  return manager;
}

KWLInAppPurchaseManager::KWLInAppPurchaseManager(std::shared_ptr<services::InAppStore> store,
                                                 KWLInAppPurchaseTransationManager& records,
                                                 std::string bundleIdentifier)
    : store_(std::move(store)), records_(records), bundleIdentifier_(std::move(bundleIdentifier)) {}

KWLInAppPurchaseManager::~KWLInAppPurchaseManager() {
  // The timer is null when an instance was constructed but not started.
  if (timer_) timer_->invalidate();
}

void KWLInAppPurchaseManager::start() {
  store_->addTransactionObserver(weak_from_this());
  std::weak_ptr<KWLInAppPurchaseManager> weak = weak_from_this();
  timer_ = foundation::Timer::scheduledSeconds(kRetryInterval, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->vertifyUnFinishOrder();
  });
  startTimerAfter(kFirstCheck);
}

void KWLInAppPurchaseManager::startTimerAfter(double seconds) {
  timer_->setFireDate(foundation::Clock::current().now() + foundation::seconds(seconds));
}

// Parks the timer instead of invalidating it, so startTimerAfter can arm it again. The
// distant-future date is also what vertifyTransactionID tests to learn that no check is pending.
void KWLInAppPurchaseManager::stopTimer() { timer_->setFireDate(foundation::Timer::distantFuture()); }

foundation::Error KWLInAppPurchaseManager::errorInfo(int code) {
  const char* text = codeText(code);
  return {KWLInAppPurchaseErrorDomain, code, text ? KWLLocalizedString(text) : std::string()};
}

// Bundle identifier "app" and package 12 give "app.bar.12".
std::string KWLInAppPurchaseManager::productIdentifier(std::int64_t gbpID) const {
  return bundleIdentifier_ + ".bar." + std::to_string(gbpID);
}

// Accepts only text that is a number from start to end: "1024" gives 1024, while "", "12a" and a
// value beyond 64 bits give nullopt.
std::optional<std::int64_t> KWLInAppPurchaseManager::stringToNumber(const std::string& text) {
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The observer hears every call, not only changes: two purchased transactions in one batch report
// false twice.
void KWLInAppPurchaseManager::setPurchasing(bool purchasing) {
  purchasing_ = purchasing;
  if (observer_) observer_(purchasing);
}

// Works in three steps: order, product, payment. The order comes first because its id must be
// inside the payment. An error before the payment goes to `failure`; whatever happens after it is
// queued arrives as a notification, so `success` does not mean that anything was paid.
void KWLInAppPurchaseManager::purchaseProduct(const KWLGoldBarPackage& package, Success success, Failure failure) {
  auto fail = [failure](const foundation::Error& error) {
    if (failure) failure(error);
  };
  if (!store_->canMakePayments()) {
    fail(errorInfo(static_cast<int>(KWLInAppPurchaseErrorCode::cannotMakePayments)));
    return;
  }
  stopTimer();
  // Sets the next check to 90 s from now, whether one was due in 20 s or the timer was parked.
  startTimerAfter(kCheckAfterPurchase);
  const auto gbpID = package.gbpID();
  const std::string identifier = productIdentifier(gbpID.value_or(0));
  std::weak_ptr<KWLInAppPurchaseManager> weak = weak_from_this();
  const rx::Error noOrder(errorInfo(static_cast<int>(KWLInAppPurchaseErrorCode::noOrder)));
  KWLNetworkingManagerInPurchase::inAppPurchaseByOrderID(gbpID, noOrder)
      .subscribe(
          [weak, identifier, success, fail](std::int64_t orderID) {
            auto self = weak.lock();
            if (!self) return;
            self->fetchProduct(
                identifier,
                [weak, orderID, success](const services::StoreProduct& product) {
                  auto self = weak.lock();
                  if (!self) return;
                  self->addPaymentToQueue(product, orderID);
                  if (success) success(orderID);
                },
                fail);
          },
          [fail](const rx::Error& error) { fail(error.summary()); });
}

// A product seen before is answered from availableProducts_ at once, so `found` may run before
// this method returns. Such a product is not requested again during the manager's lifetime.
void KWLInAppPurchaseManager::fetchProduct(const std::string& identifier,
                                           std::function<void(const services::StoreProduct&)> found, Failure failure) {
  if (auto it = availableProducts_.find(identifier); it != availableProducts_.end()) {
    found(it->second);
    return;
  }
  std::weak_ptr<KWLInAppPurchaseManager> weak = weak_from_this();
  store_->requestProducts({identifier}, [weak, identifier, found, failure](
                                            const foundation::Result<services::StoreProductsResponse>& response) {
    auto self = weak.lock();
    if (!self) return;
    if (!response.ok()) {
      failure(errorInfo(static_cast<int>(KWLInAppPurchaseErrorCode::noProduct)));
      return;
    }
    for (const auto& product : response->products) self->availableProducts_[product.productIdentifier] = product;
    // Only one identifier was requested, so the match is looked for at the front; an empty list or
    // a different product falls through to the choice of error below.
    if (!response->products.empty() && response->products.front().productIdentifier == identifier) {
      found(response->products.front());
      return;
    }
    const auto& invalid = response->invalidProductIdentifiers;
    // An identifier that the store lists as invalid gives notOnSale (4); otherwise the error is
    // noProduct (1), the same as for a failed request.
    const bool listedInvalid = std::find(invalid.begin(), invalid.end(), identifier) != invalid.end();
    failure(errorInfo(static_cast<int>(listedInvalid ? KWLInAppPurchaseErrorCode::notOnSale
                                                     : KWLInAppPurchaseErrorCode::noProduct)));
  });
}

void KWLInAppPurchaseManager::addPaymentToQueue(const services::StoreProduct& product, std::int64_t orderID) {
  // The order id goes out as text and stringToNumber reads it back when the transaction returns.
  // The two formats must agree, or the record loses its "id".
  store_->addPayment({product.productIdentifier, KWLNetworkingManagerInPurchase::numberToString(orderID)});
  setPurchasing(true);
}

void KWLInAppPurchaseManager::paymentQueueUpdatedTransactions(
    const std::vector<services::StoreTransaction>& transactions) {
  using State = services::StoreTransactionState;
  for (const auto& transaction : transactions) {
    switch (transaction.state) {
      case State::Purchasing:
        break;
      case State::Purchased:
      case State::Restored:
        setPurchasing(false);
        // The save is queued before the validation is sent, and the record store works in call
        // order, so even an immediate answer removes the record after the write, not before it.
        // Validation does not wait for the disk: it sends a record built from the transaction
        // itself.
        saveTransaction(transaction);
        vertifyTransactionID(transaction.transactionIdentifier, receiptRecord(transaction));
        break;
      case State::Failed:
        setPurchasing(false);
        failureTransaction(transaction);
        break;
      default:
        // Any other state clears the purchasing flag but neither records nor finishes the
        // transaction, so a later update can still settle it.
        setPurchasing(false);
        break;
    }
  }
}

// {"id": order id, "receipt-data": Base64 receipt}; "id" is left out when the payment
// carries no order id, since a property list cannot hold a null (the server finds the
// order through the signed receipt then).
foundation::Value KWLInAppPurchaseManager::receiptRecord(const services::StoreTransaction& transaction) {
  foundation::Value record{{"receipt-data", foundation::base64Encode(transaction.transactionReceipt)}};
  if (auto id = stringToNumber(transaction.payment.applicationUsername)) record["id"] = *id;
  return record;
}

void KWLInAppPurchaseManager::saveTransaction(const services::StoreTransaction& transaction) {
  std::weak_ptr<KWLInAppPurchaseManager> weak = weak_from_this();
  const std::string id = transaction.transactionIdentifier;
  records_.saveTransaction(id, receiptRecord(transaction), [weak, id](bool written) {
    // The completion runs on the record store's serial queue, while the manager's state belongs to
    // the main queue.
    foundation::mainQueue().async([weak, id, written] {
      auto self = weak.lock();
      if (!self) return;
      if (written) {
        self->store_->finishTransaction(id);
      } else {
        // Left unfinished: the store delivers it again at the next start.
        foundation::logError(kComponent, "transaction " + id + " stays unfinished: its record is not on disk");
      }
    });
  });
}

void KWLInAppPurchaseManager::failureTransaction(const services::StoreTransaction& transaction) {
  const foundation::Error error =
      transaction.error ? *transaction.error : errorInfo(static_cast<int>(KWLInAppPurchaseErrorCode::purchaseFailed));
  postFailure(stringToNumber(transaction.payment.applicationUsername).value_or(0), error);
  // A failed payment has no receipt to keep, so the transaction is finished at once; left in the
  // queue, it would be delivered again.
  store_->finishTransaction(transaction.transactionIdentifier);
}

void KWLInAppPurchaseManager::vertifyTransactionID(const std::string& transactionID, const foundation::Value& record) {
  if (transactionID.empty() || !record.is_object()) return;
  // New transactions and the retry check both come through here; insert reports false for an
  // identifier already in flight, which stops a second request. Both answer paths must erase the
  // identifier, or this manager would skip it from then on.
  if (!validating_.insert(transactionID).second) return;
  const std::int64_t orderID = foundation::integerAt(record, "id").value_or(0);
  std::weak_ptr<KWLInAppPurchaseManager> weak = weak_from_this();
  KWLNetworkingManagerInPurchase::vertifyTransaction(record).subscribe(
      [weak, transactionID, orderID](bool success) {
        auto self = weak.lock();
        if (!self) return;
        self->validating_.erase(transactionID);
        // A false answer is as final as a true one: the record goes either way, and only the
        // notification differs.
        self->records_.removeTransaction(transactionID);
        if (success) {
          foundation::NotificationCenter::defaultCenter().post(KWLInAppPurchaseSuccessNotification, nullptr,
                                                               foundation::Value{{"orderID", orderID}});
        } else {
          postFailure(orderID, std::nullopt);
        }
      },
      [weak, transactionID, orderID](const rx::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        self->validating_.erase(transactionID);
        // After a 500, for example, the record stays. A parked timer is then armed for 300 s,
        // while one that already has a date keeps it, so repeated failures do not push the check
        // further away.
        if (KWLNetworkingManager::statusCodeForError(error) == 400) {
          self->records_.removeTransaction(transactionID);
        } else if (self->timer_->fireDate() == foundation::Timer::distantFuture()) {
          // The record stays; the timer is armed so that it is sent again.
          self->startTimerAfter(kRetryInterval);
        }
        // Posted even when the record is kept, so one order can report a failure now and a success
        // after a later retry.
        postFailure(orderID, std::nullopt);
      });
}

void KWLInAppPurchaseManager::vertifyUnFinishOrder() {
  std::weak_ptr<KWLInAppPurchaseManager> weak = weak_from_this();
  records_.unVertifiedTransactions([weak](const std::optional<foundation::Value>& records) {
    // The records are copied into the block, since the reference is only good during the
    // completion.
    foundation::mainQueue().async([weak, records] {
      auto self = weak.lock();
      if (!self) return;
      if (!records) {
        // With nothing left to retry, the timer rests until a purchase or a failed validation arms
        // it.
        self->stopTimer();
        return;
      }
      // Signed out: the records wait, the timer armed, for a session to send them with.
      if (!KWLUtility::sessionKey()) return;
      for (auto it = records->begin(); it != records->end(); ++it) self->vertifyTransactionID(it.key(), it.value());
    });
  });
}
