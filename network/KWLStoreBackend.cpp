/*
 * Turns the store's calls into JSON POST requests and their replies into products, a receipt or an
 * error. products() and charge() send through the instance's own client, and url() settles the
 * origin anew for each request. The error domain tells outcomes apart: kStoreErrorDomain means
 * that the store refused, "net.http" that no usable answer came. notifyPaymentSettlement() stands
 * apart, with one client shared by its calls and no completion.
 */
#include "network/KWLStoreBackend.h"

#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace {

foundation::Error storeError(services::StoreErrorCode code, std::string message) {
  return {services::kStoreErrorDomain, static_cast<int>(code), std::move(message)};
}

}  // namespace

KWLStoreBackend::KWLStoreBackend(std::string origin)
    : origin_(std::move(origin)), client_(std::make_shared<net::HttpClient>()) {}

std::string KWLStoreBackend::url(const std::string& path) const {
  // An origin given as "host//" and the path "/store/v1/charge" make "host/store/v1/charge", so a
  // path must bring its own leading slash.
  std::string origin = origin_.empty() ? KWLNetworkingManager::baseURLString() : origin_;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin + path;
}

void KWLStoreBackend::products(const std::vector<std::string>& productIdentifiers,
                               services::InAppStore::ProductsCompletion completion) {
  foundation::Value ids = foundation::Value::array();
  for (const auto& id : productIdentifiers) ids.push_back(id);
  client_->send(net::HttpRequest::postJson(url("/store/v1/products"), foundation::Value{{"product_ids", ids}}),
                [completion](net::HttpResult result) {
                  // A failed request and a successful one without JSON both end here with code 0;
                  // only the message differs.
                  if (!result.ok() || !result.reply().json) {
                    completion(foundation::Error{"net.http", 0, result.ok() ? "no reply" : result.error().message});
                    return;
                  }
                  const foundation::Value& body = *result.reply().json;
                  services::StoreProductsResponse response;
                  // A missing list, or one that is no array, counts as empty and still completes
                  // as a success.
                  if (const auto* list = foundation::findPath(body, "products"); list && list->is_array()) {
                    for (const auto& p : *list) {
                      auto id = foundation::textAt(p, "product_id");
                      // An entry without an identifier is dropped, while a missing title or price
                      // becomes empty text.
                      if (!id) continue;
                      response.products.push_back({*id, foundation::textAt(p, "title").value_or(""),
                                                   foundation::textAt(p, "price").value_or("")});
                    }
                  }
                  if (const auto* list = foundation::findPath(body, "invalid_product_ids"); list && list->is_array()) {
                    for (const auto& id : *list) {
                      if (id.is_string()) response.invalidProductIdentifiers.push_back(id.get<std::string>());
                    }
                  }
                  completion(response);
                });
}

void KWLStoreBackend::charge(const std::string& transactionIdentifier, const services::StorePayment& payment,
                             ChargeCompletion completion) {
  const foundation::Value body{{"transaction_id", transactionIdentifier},
                               {"product_id", payment.productIdentifier},
                               {"application_username", payment.applicationUsername}};
  client_->send(net::HttpRequest::postJson(url("/store/v1/charge"), body), [completion](net::HttpResult result) {
    if (result.ok()) {
      const auto receipt = result.reply().json ? foundation::textAt(*result.reply().json, "receipt") : std::nullopt;
      // A reply without JSON, a missing field and text that does not decode all leave bytes empty
      // and share the error below.
      const auto bytes = receipt ? foundation::base64Decode(*receipt) : std::nullopt;
      if (bytes) {
        completion(*bytes);
      } else {
        completion(foundation::Error{"net.http", 0, "the store's reply holds no receipt"});
      }
      return;
    }
    const int status = result.error().statusCode();
    // Status 402, for instance, gives PaymentInvalid, while 503 keeps its number under "net.http".
    if (status >= 400 && status < 500) {
      completion(storeError(services::StoreErrorCode::PaymentInvalid, "the store refused the payment"));
    } else {
      completion(foundation::Error{"net.http", status, result.error().message});
    }
  });
}

void KWLStoreBackend::notifyPaymentSettlement(const std::string& chargeId, const std::string& result) {
  // Static, so that the client outlives this call; the local backend serves only for url(), and
  // its empty origin selects the API's.
  static auto client = std::make_shared<net::HttpClient>();
  KWLStoreBackend origin;
  client->send(net::HttpRequest::postJson(origin.url("/pay/v1/sandbox/pay"),
                                          foundation::Value{{"charge_id", chargeId}, {"result", result}}),
               [chargeId](net::HttpResult result) {
                 // This result is the HTTP outcome and hides the parameter of the same name, which
                 // is already copied into the body.
                 if (!result.ok()) {
                   foundation::logWarning("KWLStoreBackend", "the notice of charge " + chargeId +
                                                                 " was not taken: " + result.error().message);
                 }
               });
}
