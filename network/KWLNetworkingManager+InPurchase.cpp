/*
 * Turns the two replies of a gold-bar purchase into plain values, an order number and a yes or no,
 * so that callers need not read the JSON.
 */
#include "network/KWLNetworkingManager+InPurchase.h"

#include "network/KWLFeatureCall.h"

using foundation::Value;
using Self = KWLNetworkingManagerInPurchase;

rx::Signal<std::int64_t> Self::inAppPurchaseByOrderID(std::optional<std::int64_t> gbpID, rx::Error error) {
  const Value body{{"channel", "iap"}, {"bar_product_id", kwl_feature::safeObject(gbpID)}};
  return KWLNetworkingManager::kwl_POST("/api/v4/purchaseBars", body, error)
      .flattenMap([error](const net::HttpReply& reply) {
        const Value id = kwl_feature::rawAt(reply, "data.transaction_record.id");
        // The type is tested before the read, because reading an integer out of a null or text
        // value throws. An id of 0 or below ends in the caller's error, just like a failed
        // request.
        if (!foundation::isInteger(id) || id.get<std::int64_t>() <= 0) return rx::Signal<std::int64_t>::fail(error);
        return rx::Signal<std::int64_t>::just(id.get<std::int64_t>());
      });
}

rx::Signal<bool> Self::vertifyTransaction(const Value& record) {
  return KWLNetworkingManager::kwl_POST("/api/v4/iapValidate", record).map([](const net::HttpReply& reply) {
    const Value success = kwl_feature::rawAt(reply, "meta.success");
    // The flag may come as a boolean or a number: true and 1 give true, while 0 or a missing
    // member gives false.
    return success.is_boolean() ? success.get<bool>() : (foundation::isNumber(success) && success.get<double>() != 0);
  });
}

std::string Self::numberToString(std::int64_t number) { return std::to_string(number); }
