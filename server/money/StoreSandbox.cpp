/*
 * Serves the payment endpoints as JSON over HTTP and keeps their state in two tables,
 * store_transactions and bar_purchases. Handlers check the size and shape of the body first, then
 * do their database work through one helper that locks, opens a transaction and commits only when
 * told to. A store charge only produces a receipt, which the app later has validated; a payment
 * notice settles the order directly through WalletOperations. The sandbox payment signs its own
 * body and then takes the same path as a real notice.
 */
#include "server/money/StoreSandbox.h"
#include "server/core/BoundedJson.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <mutex>
#include <optional>
#include <string>

#include "server/core/Database.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/money/StoreReceipt.h"
#include "server/money/WalletOperations.h"

namespace kwlserver {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxBody = 16 * 1024;

// Base64 with padding, on one line. Every started group of three bytes takes four characters: 4
// bytes give 4 * ((4 + 2) / 3) = 8.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // EVP_EncodeBlock also writes a closing zero byte, which it does not count; it lands on the
  // string's own terminator.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

void reply(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

// A field of 1 to 128 bytes. A missing, non-text, empty or longer value all give nothing, so
// callers answer them alike.
std::optional<std::string> textOf(const json& body, const char* key) {
  if (!body.contains(key) || !body[key].is_string()) return std::nullopt;
  std::string v = body[key].get<std::string>();
  if (v.empty() || v.size() > 128) return std::nullopt;
  return v;
}

// The package of a product identifier "<bundle id>.bar.<package id>".
const GoldBarPackage* packageOf(const std::string& productId) {
  // The last ".bar." counts, so a bundle id may contain one itself. In "com.x.bar.3" it starts at
  // 5 and the digits at 10; at 0 there would be no bundle id.
  const auto at = productId.rfind(".bar.");
  if (at == std::string::npos || at == 0) return nullptr;
  const std::string digits = productId.substr(at + 5);
  // Digits only, so no sign or space gets through, and at most nine, so std::stoll can't go out of
  // range.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return nullptr;
  }
  return findGoldBarPackage(std::stoll(digits));
}

// The JSON body of a request, or none after answering 413 or 400 with the bound it broke.
std::optional<json> sandboxBody(const std::string& text, httplib::Response& response) {
  // Only the size bound is set here; the depth stays at the parser's default.
  const JsonBounds bounds{kMaxBody, JsonBounds{}.maxDepth};
  BoundedJson::Failure why = BoundedJson::Failure::unknown;
  auto body = BoundedJson::parse(text, bounds, &why);
  if (!body) {
    reply(response, why == BoundedJson::Failure::tooLarge ? 413 : 400,
          {{"error", "the body is " + BoundedJson::describe(why, bounds)}});
  }
  return body;
}

// Runs `body` under the database's lock in one transaction; a database fault answers 500.
template <class F>
void transactional(ServerContext& s, httplib::Response& response, F body) {
  // The lock is declared outside the try block, so it is still held while a failed transaction is
  // unwound and its error answered.
  std::lock_guard lock(s.db.mutex());
  try {
    Database::Transaction transaction(s.db);
    // A body that returns false has written its own reply and leaves the transaction uncommitted.
    // If the commit throws, the 500 below replaces the reply already set.
    if (body()) transaction.commit();
  } catch (const DatabaseError& e) {
    s.log.warning("store", std::string("request rolled back: ") + e.what());
    reply(response, 500, {{"error", "storage"}});
  }
}


// The aggregator's notice: a body signed with the notice key settles or fails its order.
void settleNotice(ServerContext& s, const std::string& text, const std::string& signature, httplib::Response& response) {
  // The signature covers the raw body text, so it is checked before any parsing; parsing and
  // writing the JSON again could change the bytes.
  const std::string expected = StoreSandbox::noticeSignature(s.config.paymentNotifyKey, text);
  if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    s.log.warning("store", "refused a payment notice without the aggregator's signature");
    return reply(response, 403, {{"error", "the notice is not signed by the payment aggregator"}});
  }
  const auto parsed = sandboxBody(text, response);
  if (!parsed) return;
  const json& body = *parsed;
  const auto chargeId = body.is_object() ? textOf(body, "charge_id") : std::nullopt;
  const auto result = body.is_object() ? textOf(body, "result") : std::nullopt;
  if (!chargeId || !result) return reply(response, 400, {{"error", "charge_id and result are required"}});
  transactional(s, response, [&] {
    // The order is found by its charge identifier, so an order without one, such as an "iap"
    // order, can't be reached here.
    auto order = s.db.queryOne("SELECT id, status FROM bar_purchases WHERE charge_id = ?", {*chargeId});
    if (!order) {
      reply(response, 404, {{"error", "no such charge"}});
      return false;
    }
    // The result of settleOrder is not needed: a repeated notice finds the order settled, adds
    // nothing and still gets 200 with the status "settled".
    if (*result == "success") {
      // Once: a pending order, or one marked failed before its payment arrived.
      WalletOperations::settleOrder(s, order->integer(0), s.nowMs());
    } else if (order->text(1) == "pending") {
      // Any result other than "success" fails the order, but only while it is pending; a late
      // failure notice leaves a settled order alone.
      s.db.run("UPDATE bar_purchases SET status = 'failed' WHERE id = ?", {order->integer(0)});
    }
    // The status is read again after the change, so the answer tells the order's present state and
    // not what the notice asked for.
    reply(response, 200, {{"status", s.db.queryOne("SELECT status FROM bar_purchases WHERE id = ?",
                                                     {order->integer(0)})->text(0)}});
    return true;
  });
}

}  // namespace

// The same HMAC as for receipts; what separates the two uses is the key the caller passes.
std::string StoreSandbox::noticeSignature(const std::string& key, const std::string& body) {
  return StoreReceipt::mac(key, body);
}

// The handler keeps a pointer to the server context, so the context must outlive the HTTP server.
void StoreSandbox::mountNotice(httplib::Server& http, ServerContext& server) {
  ServerContext* s = &server;
  http.Post("/pay/v1/notify", [s](const httplib::Request& request, httplib::Response& response) {
    // The size is checked here because settleNotice hashes the whole body before its own parse
    // applies the bound.
    if (request.body.size() > kMaxBody) return reply(response, 413, {{"error", "the body is larger than " + std::to_string(kMaxBody) + " bytes"}});
    settleNotice(*s, request.body, request.get_header_value(kPayNoticeSignatureHeader), response);
  });
}

void StoreSandbox::mount(httplib::Server& http, ServerContext& server) {
  ServerContext* s = &server;
  http.Post("/store/v1/products", [s](const httplib::Request& request, httplib::Response& response) {
    const auto parsed = sandboxBody(request.body, response);
    if (!parsed) return;
    const json& body = *parsed;
    if (!body.is_object() || !body.contains("product_ids") || !body["product_ids"].is_array()) {
      return reply(response, 400, {{"error", "product_ids is a list of texts"}});
    }
    json products = json::array(), invalid = json::array();
    for (const auto& id : body["product_ids"]) {
      // An entry that is not a text appears in neither list of the answer.
      if (!id.is_string()) continue;
      if (const GoldBarPackage* p = packageOf(id.get<std::string>())) {
        products.push_back({{"product_id", id}, {"title", std::to_string(p->bars) + "金条"},
                            {"price", "¥" + std::to_string(p->price)}});
      } else {
        invalid.push_back(id);
      }
    }
    (void)s;
    reply(response, 200, {{"products", products}, {"invalid_product_ids", invalid}});
  });

  http.Post("/store/v1/charge", [s](const httplib::Request& request, httplib::Response& response) {
    const auto parsed = sandboxBody(request.body, response);
    if (!parsed) return;
    const json& body = *parsed;
    const auto transactionId = body.is_object() ? textOf(body, "transaction_id") : std::nullopt;
    const auto productId = body.is_object() ? textOf(body, "product_id") : std::nullopt;
    // This field does not go through textOf: it may be empty, and its bound is 64 bytes instead of
    // 128.
    const auto username = body.is_object() && body.contains("application_username") &&
                                  body["application_username"].is_string()
                              ? std::optional<std::string>(body["application_username"].get<std::string>())
                              : std::nullopt;
    if (!transactionId || !productId || !username || username->size() > 64) {
      return reply(response, 400, {{"error", "transaction_id, product_id and application_username are required"}});
    }
    if (!packageOf(*productId)) return reply(response, 400, {{"error", "payment_invalid"}});
    transactional(*s, response, [&] {
      // A repeat gets the stored receipt, with the username and time of the first charge even if
      // this request names another username. Nothing was written, so false is returned.
      if (auto row = s->db.queryOne("SELECT receipt, product_id FROM store_transactions WHERE transaction_id = ?",
                                    {*transactionId})) {
        // The same identifier with another product is a different payment, not a retry.
        if (row->text(1) != *productId) {
          reply(response, 409, {{"error", "transaction_id names another payment"}});
          return false;
        }
        reply(response, 200, {{"receipt", base64(row->text(0))}});
        return false;
      }
      // The time is read once and serves both the signed purchase_ms and the row's created_ms.
      StoreReceipt receipt{*transactionId, *productId, *username, s->nowMs()};
      const std::string text = receipt.sign(s->config.storeReceiptKey);
      s->db.run("INSERT INTO store_transactions (transaction_id, product_id, application_username, receipt, "
                "created_ms) VALUES (?, ?, ?, ?, ?)",
                {*transactionId, *productId, *username, text, receipt.purchaseMs});
      s->log.info("store", "charged transaction " + *transactionId + " for " + *productId);
      reply(response, 200, {{"receipt", base64(text)}});
      return true;
    });
  });

  http.Post("/pay/v1/sandbox/pay", [s](const httplib::Request& request, httplib::Response& response) {
    // The aggregator's server has the payment: it signs its notice as it would to any merchant.
    if (request.body.size() > kMaxBody) return reply(response, 413, {{"error", "the body is larger than " + std::to_string(kMaxBody) + " bytes"}});
    // The body is passed on unchanged, so the signature made here matches the one settleNotice
    // computes.
    settleNotice(*s, request.body, StoreSandbox::noticeSignature(s->config.paymentNotifyKey, request.body), response);
  });
}

}  // namespace kwlserver
