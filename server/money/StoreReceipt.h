#pragma once
// Receipts of the in-app purchase store's sandbox. The store's back end (this server)
// signs each charged payment: the receipt is the JSON text {"payload": text, "signature":
// hex}, where the payload is the JSON text {"transaction_id", "product_id",
// "application_username", "purchase_ms"} and the signature its HMAC-SHA256 under the
// server's "store_receipt_key". A value; any thread.
#include <cstdint>
#include <optional>
#include <string>

namespace kwlserver {

struct StoreReceipt {
  std::string transactionId;
  std::string productId;
  std::string applicationUsername;  // the order id the app put on the payment
  std::int64_t purchaseMs = 0;

  // The receipt's text, signed with `key`.
  std::string sign(const std::string& key) const;
  // The receipt in `text` when its signature under `key` holds and every field is there;
  // nothing otherwise.
  static std::optional<StoreReceipt> verify(const std::string& text, const std::string& key);
  // HMAC-SHA256 of `message` under `key`, lower-case hexadecimal.
  static std::string mac(const std::string& key, const std::string& message);
};

}  // namespace kwlserver
