#pragma once
// The back ends of the payment stand-ins, as the outside services would run them:
// - POST /store/v1/products {"product_ids": [text]}: the in-app purchase store's products
//   ("<bundle id>.bar.<package id>"), and the identifiers it does not sell.
// - POST /store/v1/charge {"transaction_id", "product_id", "application_username"}: the
//   store charges one payment and answers {"receipt": Base64 of the signed receipt}. A
//   transaction identifier is charged once; asking again returns the first receipt.
// - POST /pay/v1/notify {"charge_id", "result"}: the payment aggregator's notice that a
//   charge was paid ("success"), which settles its order once.
// These are the stores' own servers, not the app's API: unsigned, on 127.0.0.1 only. Each
// request runs in one database transaction under the database's lock. Any thread.
namespace httplib {
class Server;
}

namespace kwlserver {

struct ServerContext;

class StoreSandbox {
 public:
  static void mount(httplib::Server& http, ServerContext& server);
};

}  // namespace kwlserver
