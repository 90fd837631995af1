#pragma once
// The two server requests of an in-app purchase: the order for a gold-bar package (channel
// "iap") and the validation of a transaction's receipt record. Both go through the signed
// signal POST (session key, headers, signature, the 401 rule).
// Threads: main queue only; values arrive there.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/rx/Signal.h"

class KWLNetworkingManagerInPurchase {
 public:
  // POST /api/v4/purchaseBars {"channel": "iap", "bar_product_id"}: the order id once. A
  // failed request, or a reply whose "data.transaction_record.id" is not a number other
  // than 0, ends in `error`.
  static rx::Signal<std::int64_t> inAppPurchaseByOrderID(std::optional<std::int64_t> gbpID, rx::Error error);
  // POST /api/v4/iapValidate with the record as the body: the reply's "meta.success"
  // (false when missing). A failed request ends with the client's error unchanged.
  static rx::Signal<bool> vertifyTransaction(const foundation::Value& record);
  // The order id's decimal text, as the payment carries it.
  static std::string numberToString(std::int64_t number);
};
