#pragma once
// The pending-purchase store: the receipt record of every App Store transaction that the
// server has not yet validated, kept in "purchaseTransation.plist" in Documents as one XML
// property-list dictionary (transaction identifier -> {"id": order id, "receipt-data":
// Base64 receipt}). The file is created empty at the first start and rewritten whole and
// atomically (temporary file, fsync, rename) on every change, so a crash leaves either the
// old or the new dictionary. A zero-byte or unreadable file counts as no records.
//
// A save reports whether its record is on disk; the purchase manager finishes a
// transaction only after a save that succeeded. A record that a property list cannot hold
// (a null value) is refused, and the file keeps its content.
//
// Threads: any thread may call; all file work runs in call order on the serial queue
// "InAppPurchaseManager.SerialQueue", and completions run on that queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {
class SerialQueue;
}

inline constexpr const char* KWLPurchaseTransactionFileName = "purchaseTransation.plist";

class KWLInAppPurchaseTransationManager {
 public:
  using SaveCompletion = std::function<void(bool written)>;
  using ReadCompletion = std::function<void(const std::optional<foundation::Value>& records)>;

  // The store of the data root's Documents folder.
  static KWLInAppPurchaseTransationManager& shareInstance();
  // A store over the file at `filePath` (created empty when missing).
  explicit KWLInAppPurchaseTransationManager(std::string filePath);
  ~KWLInAppPurchaseTransationManager();

  // Sets `record` under `transactionID` and writes the file. `completion` learns whether
  // the record is on disk: false for an empty identifier (nothing written), a record that
  // is not a dictionary or holds a null, or a failed write.
  void saveTransaction(const std::string& transactionID, const foundation::Value& record, SaveCompletion completion);
  // Removes the identifier's record; nothing is written when the file holds no dictionary.
  void removeTransaction(const std::string& transactionID);
  // Every record (a dictionary), or nullopt when there is none or the file is unreadable.
  void unVertifiedTransactions(ReadCompletion completion);
  // Waits until everything asked so far has run (tests, and the end of the process).
  void drain();

  const std::string& dataFilePath() const { return filePath_; }
  foundation::SerialQueue& orderQueue() { return *orderQueue_; }

 private:
  std::string filePath_;
  std::unique_ptr<foundation::SerialQueue> orderQueue_;
};
