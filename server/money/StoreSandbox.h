#pragma once
// The back ends of the payment stand-ins, as the outside services would run them. They
// make gold bars without money, so they are mounted only on a development server
// (--payment-sandbox, ServerAppOptions::paymentSandbox):
// - POST /store/v1/products {"product_ids": [text]}: the in-app purchase store's products
//   ("<bundle id>.bar.<package id>"), and the identifiers it does not sell.
// - POST /store/v1/charge {"transaction_id", "product_id", "application_username"}: the
//   store charges one payment and answers {"receipt": Base64 of the signed receipt}. A
//   transaction identifier is charged once; asking again returns the first receipt.
// - POST /pay/v1/sandbox/pay {"charge_id", "result"}: the sandbox aggregator's server takes
//   the payment of a charge and sends this server its signed notice, as below.
// The merchant's side is mounted on every server:
// - POST /pay/v1/notify {"charge_id", "result"}: the payment aggregator's notice that a
//   charge was paid ("success"), which settles its order once. The aggregator signs the
//   body: header X-KWL-PAY-SIGNATURE = hex HMAC-SHA256 of the body under the server's
//   "payment_notify_key", a key the app never holds; an unsigned or wrongly signed notice
//   gets 403 and changes nothing.
// Each request runs in one database transaction under the database's lock. Any thread.
#include <string>

namespace httplib {
class Server;
}

namespace kwlserver {

struct ServerContext;

inline constexpr const char* kPayNoticeSignatureHeader = "X-KWL-PAY-SIGNATURE";

class StoreSandbox {
 public:
  // The stand-ins of the store and the aggregator (development only).
  static void mount(httplib::Server& http, ServerContext& server);
  // The aggregator's notice (every server).
  static void mountNotice(httplib::Server& http, ServerContext& server);
  // The notice's signature of `body` under `key`.
  static std::string noticeSignature(const std::string& key, const std::string& body);
};

}  // namespace kwlserver
