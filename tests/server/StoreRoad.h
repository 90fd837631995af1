#pragma once
// The in-app purchase road against kwl-server's own code, as the app and the store
// sandbox walk it: an order through the signed API, a charge at the store's back end
// (which answers the signed receipt), and the validation. Main thread.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "server/core/ServerConfig.h"
#include "server/money/StoreSandbox.h"
#include "tests/server/ServerTestSupport.h"

namespace servertest {

struct StoreCharge {
  int status = 0;
  std::string receiptBase64;  // "receipt-data" of the validation
};

// POST <origin><path> with a JSON body, unsigned (the stores' own servers).
inline std::pair<int, json> postPlain(const std::string& origin, const std::string& path, const json& body) {
  httplib::Client client(origin);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  auto result = client.Post(path, body.dump(), "application/json");
  if (!result) return {0, json()};
  return {result->status, json::parse(result->body, nullptr, false)};
}

// The payment aggregator's notice to the merchant's server, signed with `key` (by default the
// built-in development key of servers with the payment sandbox).
inline std::pair<int, json> notifyAsAggregator(const std::string& origin, const json& body,
                                               const std::string& key = kwlserver::ServerConfig::defaults().paymentNotifyKey) {
  const std::string text = body.dump();
  httplib::Client client(origin);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  httplib::Headers headers = {{kwlserver::kPayNoticeSignatureHeader, kwlserver::StoreSandbox::noticeSignature(key, text)}};
  auto result = client.Post("/pay/v1/notify", headers, text, "application/json");
  if (!result) return {0, json()};
  return {result->status, json::parse(result->body, nullptr, false)};
}

inline StoreCharge chargeAtStore(const std::string& origin, const std::string& transactionId,
                                 const std::string& productId, const std::string& applicationUsername) {
  auto [status, body] = postPlain(origin, "/store/v1/charge",
                                  {{"transaction_id", transactionId},
                                   {"product_id", productId},
                                   {"application_username", applicationUsername}});
  StoreCharge charge{status, {}};
  if (status == 200 && body.is_object() && body.contains("receipt")) charge.receiptBase64 = body["receipt"];
  return charge;
}

inline std::string productIdOf(std::int64_t package) { return "com.qtx.qtx.bar." + std::to_string(package); }

}  // namespace servertest
