#pragma once
// The in-app purchase store's server as the sandbox store reaches it: the back end that
// runs beside the API on a development server (kwl-server --payment-sandbox:
// "/store/v1/products" and "/store/v1/charge", at the API's origin). A refusal of the store (HTTP 4xx) fails the payment with a store error; a
// transport failure or a 5xx leaves it to be charged again later. Unsigned: these are the
// store's requests, not the app's. Any thread; completions on the main queue.
#include <memory>
#include <string>

#include "platform/services/LocalInAppStore.h"

namespace net {
class HttpClient;
}

class KWLStoreBackend : public services::StoreBackend {
 public:
  // `origin` ("http://127.0.0.1:8480"); empty: the API's origin at each request.
  explicit KWLStoreBackend(std::string origin = {});

  void products(const std::vector<std::string>& productIdentifiers,
                services::InAppStore::ProductsCompletion completion) override;
  void charge(const std::string& transactionIdentifier, const services::StorePayment& payment,
              ChargeCompletion completion) override;

  // The sandbox aggregator's payment of a charge that ended with `result`
  // ("/pay/v1/sandbox/pay" at the API's origin): the aggregator's server, there, sends the
  // merchant's server its signed notice, which settles the order. Fire and forget: a lost
  // payment leaves the order pending on the server.
  static void notifyPaymentSettlement(const std::string& chargeId, const std::string& result);

 private:
  std::string url(const std::string& path) const;
  std::string origin_;
  std::shared_ptr<net::HttpClient> client_;
};
