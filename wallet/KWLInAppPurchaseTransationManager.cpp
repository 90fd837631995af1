/*
 * Keeps the receipts awaiting validation in one property-list file and caches none of them in
 * memory. Each save or removal is a block on one serial queue that reads the file, changes the
 * dictionary and writes it back, so two saves in a row cannot lose each other's entry. The blocks
 * hold a copy of the path instead of using the object, and results come back through completions
 * on that queue.
 */
#include "wallet/KWLInAppPurchaseTransationManager.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace {

constexpr const char* kQueueLabel = "InAppPurchaseManager.SerialQueue";

// The file's dictionary; an empty dictionary when it holds none.
foundation::Value readRecords(const std::string& path) {
  auto value = foundation::readPropertyList(path);
  if (!value || !value->is_object()) return foundation::Value::object();
  return *value;
}

// Searches every depth: {"id": 7, "x": [null]} holds a null, an empty dictionary does not.
bool holdsNull(const foundation::Value& v) {
  if (v.is_null()) return true;
  if (v.is_object() || v.is_array()) {
    for (const auto& item : v) {
      if (holdsNull(item)) return true;
    }
  }
  return false;
}

}  // namespace

KWLInAppPurchaseTransationManager& KWLInAppPurchaseTransationManager::shareInstance() {
  // Never deleted, so the store and its queue still exist for calls made while other statics are
  // destroyed.
  static auto* store = new KWLInAppPurchaseTransationManager(
      foundation::joinPath(foundation::DataRoot::shared().documents(), KWLPurchaseTransactionFileName));
  return *store;
}

KWLInAppPurchaseTransationManager::KWLInAppPurchaseTransationManager(std::string filePath)
    : filePath_(std::move(filePath)), orderQueue_(std::make_unique<foundation::SerialQueue>(kQueueLabel)) {
  if (!foundation::fileExists(filePath_)) {
    const auto slash = filePath_.rfind('/');
    if (slash != std::string::npos) (void)foundation::createDirectories(filePath_.substr(0, slash));
    // O_EXCL leaves alone a file that appeared since the check above, and 0600 limits access to
    // the owner. If the open fails, reads find no records and the next save tries to write the
    // file.
    const int fd = ::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
}

// Defined here because the header only declares SerialQueue, and unique_ptr needs the complete
// type to delete it.
KWLInAppPurchaseTransationManager::~KWLInAppPurchaseTransationManager() = default;

void KWLInAppPurchaseTransationManager::saveTransaction(const std::string& transactionID,
                                                        const foundation::Value& record, SaveCompletion completion) {
  orderQueue_->async([path = filePath_, transactionID, record, completion = std::move(completion)] {
    bool written = false;
    if (transactionID.empty()) {
      foundation::logWarning("purchase store", "a transaction without an identifier is not kept");
    } else if (!record.is_object() || holdsNull(record)) {
      foundation::logError("purchase store", "refused an incomplete record of transaction " + transactionID);
    } else {
      auto records = readRecords(path);
      // A transaction delivered twice replaces its own entry instead of adding another.
      records[transactionID] = record;
      const auto status = foundation::writePropertyList(path, records, foundation::PlistNulls::Fail, 0600);
      written = status.ok();
      if (!written) {
        foundation::logError("purchase store", "could not write transaction " + transactionID + ": " +
                                                     status.error().message);
      }
    }
    if (completion) completion(written);
  });
}

void KWLInAppPurchaseTransationManager::removeTransaction(const std::string& transactionID) {
  if (transactionID.empty()) return;
  orderQueue_->async([path = filePath_, transactionID] {
    auto value = foundation::readPropertyList(path);
    // An absent identifier costs no rewrite.
    if (!value || !value->is_object() || !value->contains(transactionID)) return;
    value->erase(transactionID);
    const auto status = foundation::writePropertyList(path, *value, foundation::PlistNulls::Fail, 0600);
    if (!status.ok()) {
      foundation::logError("purchase store", "could not remove transaction " + transactionID + ": " +
                                                   status.error().message);
    }
  });
}

void KWLInAppPurchaseTransationManager::unVertifiedTransactions(ReadCompletion completion) {
  orderQueue_->async([path = filePath_, completion = std::move(completion)] {
    auto value = foundation::readPropertyList(path);
    std::optional<foundation::Value> records;
    // Removing the last record leaves an empty dictionary, which becomes nullopt here; on that
    // answer the purchase manager parks its timer.
    if (value && value->is_object() && !value->empty()) records = std::move(*value);
    if (completion) completion(records);
  });
}

// The empty block gets its turn only after all earlier ones. Work that a completion has passed on
// to another queue is not waited for.
void KWLInAppPurchaseTransationManager::drain() { orderQueue_->sync([] {}); }
