/*
 * Keeps a persistent queue of store transactions and drives each one from payment to completion. A
 * payment is written to the queue file first, then handed to the backend, whose answer replaces
 * the queued entry and is passed to the observers on the main queue. Entries stay in the file
 * until finishTransaction removes them, so after a restart the first observer receives the settled
 * ones and sets off the charging of those still in progress. mutex_ guards the queue and the
 * observer list; backend calls and deliveries happen outside it. The object must be owned by a
 * shared_ptr, because charge reaches it through weak_from_this.
 */
#include "platform/services/LocalInAppStore.h"

#include <algorithm>
#include <random>

#include "platform/foundation/Base64.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

namespace services {

namespace {

constexpr const char* kComponent = "LocalInAppStore";

// Builds 24 hex digits (96 random bits), one per draw: a draw of 27 gives 27 % 16 = 11, hence 'B'.
// The lock is there because threads share the one static random_device.
std::string newTransactionIdentifier() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (int i = 0; i < 24; ++i) id += kHex[device() % 16];
  return id;
}

// The state goes to disk as its number, so reordering the enumerators would change the meaning of
// existing queue files. The receipt is base64 encoded because it may hold arbitrary bytes, and
// dump() throws on strings that are not valid UTF-8.
foundation::Value toValue(const StoreTransaction& t) {
  foundation::Value v = {{"id", t.transactionIdentifier},
                         {"product", t.payment.productIdentifier},
                         {"username", t.payment.applicationUsername},
                         {"state", static_cast<int>(t.state)},
                         {"receipt", foundation::base64Encode(t.transactionReceipt)}};
  if (t.error) v["error"] = {{"domain", t.error->domain}, {"code", t.error->code}, {"message", t.error->message}};
  return v;
}

// Reverse of toValue. An entry without an id, or with a state outside 0 to 4, is rejected; other
// missing or mistyped texts become empty strings.
std::optional<StoreTransaction> fromValue(const foundation::Value& v) {
  if (!v.is_object()) return std::nullopt;
  StoreTransaction t;
  auto text = [&v](const char* key) {
    const auto* item = foundation::findPath(v, key);
    return item && item->is_string() ? item->get<std::string>() : std::string();
  };
  t.transactionIdentifier = text("id");
  t.payment.productIdentifier = text("product");
  t.payment.applicationUsername = text("username");
  const auto state = foundation::integerAt(v, "state");
  if (t.transactionIdentifier.empty() || !state || *state < 0 || *state > 4) return std::nullopt;
  t.state = static_cast<StoreTransactionState>(*state);
  // A receipt that cannot be decoded becomes empty, but the transaction itself is kept.
  t.transactionReceipt = foundation::base64Decode(text("receipt")).value_or("");
  if (const auto* e = foundation::findPath(v, "error"); e && e->is_object()) {
    t.error = foundation::Error{text("error.domain"), static_cast<int>(foundation::integerAt(v, "error.code").value_or(0)),
                                text("error.message")};
  }
  return t;
}

const char* stateName(StoreTransactionState s) {
  switch (s) {
    case StoreTransactionState::Purchasing: return "purchasing";
    case StoreTransactionState::Purchased: return "purchased";
    case StoreTransactionState::Failed: return "failed";
    case StoreTransactionState::Restored: return "restored";
    case StoreTransactionState::Deferred: return "deferred";
  }
  return "unknown";
}

}  // namespace

LocalInAppStore::LocalInAppStore(std::shared_ptr<StoreBackend> backend, std::string queueFile)
    : LocalInAppStore(std::move(backend), std::move(queueFile), foundation::Value::object()) {}

LocalInAppStore::LocalInAppStore(std::shared_ptr<StoreBackend> backend, std::string queueFile,
                                 const foundation::Value& configuration)
    : backend_(std::move(backend)), queueFile_(std::move(queueFile)), log_("store") {
  // Only a real boolean overrides the member's default; a missing key or another type leaves it
  // alone.
  if (const auto* can = foundation::findPath(configuration, "can_make_payments"); can && can->is_boolean()) {
    canMakePayments_ = can->get<bool>();
  }
  load();
}

// Runs from the constructor, so it takes no lock. It starts no charges either: weak_from_this is
// still empty at this point, and a backend answer would be lost.
void LocalInAppStore::load() {
  auto bytes = foundation::readFile(queueFile_);
  // A file that cannot be read, as on a first start, simply means an empty queue.
  if (!bytes.ok()) return;
  auto list = foundation::parseJson(*bytes);
  if (!list || !list->is_array()) {
    foundation::logError(kComponent, "the queue file is damaged; it is set aside");
    foundation::moveAside(queueFile_);
    return;
  }
  for (const auto& item : *list) {
    // Rejected entries are skipped one by one; they vanish from the file at the next save, which
    // writes only queue_.
    if (auto t = fromValue(item)) queue_.push_back(std::move(*t));
  }
}

// Rewrites the whole file from queue_; callers hold mutex_. A failed write is only logged, and the
// queue in memory stays in force.
void LocalInAppStore::save() {
  foundation::Value list = foundation::Value::array();
  for (const auto& t : queue_) list.push_back(toValue(t));
  const auto slash = queueFile_.rfind('/');
  if (slash != std::string::npos) (void)foundation::createDirectories(queueFile_.substr(0, slash));
  // Mode 0600 lets only the file's owner read the receipts and user names.
  const auto status = foundation::writeFileAtomically(queueFile_, list.dump(), 0600);
  if (!status.ok()) foundation::logError(kComponent, "could not write the queue: " + status.error().message);
}

void LocalInAppStore::requestProducts(const std::vector<std::string>& productIdentifiers,
                                      ProductsCompletion completion) {
  backend_->products(productIdentifiers, [completion = std::move(completion)](
                                             const foundation::Result<StoreProductsResponse>& response) {
    foundation::mainQueue().async([completion, response] {
      if (completion) completion(response);
    });
  });
}

void LocalInAppStore::addTransactionObserver(std::weak_ptr<StoreTransactionObserver> observer) {
  std::vector<StoreTransaction> waiting;
  bool resume = false;
  {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
    for (const auto& t : queue_) {
      // Transactions still being charged are left out of the backlog; their outcome comes through
      // update once the charge is answered.
      if (t.state != StoreTransactionState::Purchasing) waiting.push_back(t);
    }
    resume = !resumed_;
    resumed_ = true;
  }
  if (!waiting.empty()) {
    foundation::mainQueue().async([observer, waiting] {
      if (auto o = observer.lock()) o->paymentQueueUpdatedTransactions(waiting);
    });
  }
  // Only the first observer triggers this, so there is someone to hear the results. It stays
  // outside the block above because resumeCharges takes mutex_ itself.
  if (resume) resumeCharges();
}

void LocalInAppStore::resumeCharges() {
  // Ids are collected first because charge locks mutex_ for itself and its answer may change
  // queue_ during the loop.
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    resumed_ = true;
    for (const auto& t : queue_) {
      if (t.state == StoreTransactionState::Purchasing) ids.push_back(t.transactionIdentifier);
    }
  }
  for (const auto& id : ids) charge(id);
}

void LocalInAppStore::addPayment(const StorePayment& payment) {
  StoreTransaction t;
  t.transactionIdentifier = newTransactionIdentifier();
  t.payment = payment;
  if (!canMakePayments_) {
    t.state = StoreTransactionState::Failed;
    t.error = foundation::Error{kStoreErrorDomain, static_cast<int>(StoreErrorCode::PaymentNotAllowed),
                                "payments are not allowed"};
  }
  // Must come before charge, which looks the payment up in the queue and returns if it is absent.
  // It also puts the payment on disk before the backend is asked.
  update(t);
  // A refused payment is already Failed here: observers are told, but the backend is never called.
  if (t.state == StoreTransactionState::Purchasing) charge(t.transactionIdentifier);
}

void LocalInAppStore::charge(const std::string& transactionIdentifier) {
  StorePayment payment;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [&](const StoreTransaction& t) { return t.transactionIdentifier == transactionIdentifier; });
    if (it == queue_.end()) return;
    payment = it->payment;
  }
  // A weak pointer, so that a pending charge does not keep the store alive; an answer arriving
  // after its destruction is dropped, and the entry on disk is still marked as purchasing.
  std::weak_ptr<LocalInAppStore> weak = weak_from_this();
  backend_->charge(transactionIdentifier, payment,
                   [weak, transactionIdentifier, payment](const foundation::Result<std::string>& receipt) {
                     auto self = weak.lock();
                     if (!self) return;
                     StoreTransaction t;
                     t.transactionIdentifier = transactionIdentifier;
                     t.payment = payment;
                     if (receipt.ok()) {
                       t.state = StoreTransactionState::Purchased;
                       t.transactionReceipt = *receipt;
                     } else if (receipt.error().domain == kStoreErrorDomain) {
                       t.state = StoreTransactionState::Failed;
                       t.error = receipt.error();
                     } else {
                       // Not charged: the transaction waits in the queue for the next start.
                       foundation::logWarning(kComponent, "transaction " + transactionIdentifier +
                                                              " was not charged: " + receipt.error().message);
                       return;
                     }
                     self->update(t);
                   });
}

// Inserts or replaces by identifier, so a transaction has one entry through all its states. Saving
// under the lock keeps the file in step with queue_; deliver follows after release because it
// locks again.
void LocalInAppStore::update(const StoreTransaction& transaction) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const StoreTransaction& t) {
      return t.transactionIdentifier == transaction.transactionIdentifier;
    });
    if (it == queue_.end()) {
      queue_.push_back(transaction);
    } else {
      *it = transaction;
    }
    save();
  }
  (void)log_.append("transaction", foundation::Value{{"id", transaction.transactionIdentifier},
                                                     {"product", transaction.payment.productIdentifier},
                                                     {"state", stateName(transaction.state)}});
  deliver({transaction});
}

void LocalInAppStore::deliver(const std::vector<StoreTransaction>& transactions) {
  std::vector<std::weak_ptr<StoreTransactionObserver>> observers;
  {
    std::lock_guard lock(mutex_);
    observers = observers_;
  }
  // Works on copies, so observers run without mutex_ held and may call back into the store, for
  // example to finish a transaction.
  foundation::mainQueue().async([observers, transactions] {
    for (const auto& weak : observers) {
      if (auto o = weak.lock()) o->paymentQueueUpdatedTransactions(transactions);
    }
  });
}

// Until this is called, a settled transaction is handed to observers again after each restart. An
// unknown identifier is ignored, and observers are not told of the removal.
void LocalInAppStore::finishTransaction(const std::string& transactionIdentifier) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(queue_.begin(), queue_.end(),
                         [&](const StoreTransaction& t) { return t.transactionIdentifier == transactionIdentifier; });
  if (it == queue_.end()) return;
  // Removing an entry in this state would lose the record needed to resume its charge.
  if (it->state == StoreTransactionState::Purchasing) {
    foundation::logWarning(kComponent, "a transaction being charged cannot be finished");
    return;
  }
  queue_.erase(it);
  save();
}

std::vector<StoreTransaction> LocalInAppStore::transactions() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

}  // namespace services
