/*
 * Sells gold-bar packages and keeps their orders in bar_purchases. An order for outside payment
 * starts as pending and is settled by a verified store receipt or by a payment notice, both
 * through settleOrder, which alone credits paid orders; a pending order can also be marked failed
 * and still be settled later. A package bought with station notes skips these states and is
 * written as settled in the same request. The history lists settled orders only, and unpaid ones
 * are deleted once they are old enough.
 */
#include "server/money/WalletOperations.h"

#include <nlohmann/json.hpp>

#include <random>
#include <string>

#include "server/core/ApiReply.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/Params.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"
#include "server/core/ServerLog.h"
#include "server/core/WalletStore.h"
#include "server/money/EarningsOperations.h"
#include "server/money/StoreReceipt.h"

namespace kwlserver {

using nlohmann::json;

namespace {

// This bounds the Base64 text, not the receipt in it: 64 KiB of text decodes to at most 48 KiB.
constexpr std::size_t kMaxReceiptBytes = 64 * 1024;

// A paid bar becomes one note and notes cash out at kStationNotesPerYuan a yuan, so no
// package may give more paid bars than its price buys in notes, nor more than the notes it
// costs: otherwise buying and giving would make money.
constexpr bool packagesPayForTheirBars() {
  // Bonus bars stay out of both comparisons, since only p.bars are credited as paid. The check
  // runs at compile time, so changing the package table or the rate can stop the build at the
  // assertion below.
  for (const auto& p : kGoldBarPackages) {
    if (p.bars > p.price * kStationNotesPerYuan || p.bars > p.stationNotePrice) return false;
  }
  return true;
}
static_assert(packagesPayForTheirBars(), "a gold-bar package gives more paid bars than it costs");

// "ch_" and 24 characters of digits and lower-case letters. The device is shared by all threads
// and the standard does not promise that concurrent calls on it work, hence the mutex.
std::string randomChargeId() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  static constexpr char kAlnum[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id = "ch_";
  for (int i = 0; i < 24; ++i) id += kAlnum[device() % 36];
  return id;
}

// Base64 (standard alphabet, padding optional) to bytes; nothing for other text.
std::optional<std::string> base64Decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    const auto pos = alphabet.find(text[i]);
    if (pos == std::string::npos) return std::nullopt;
    // Each character adds six bits at the low end, and a byte is taken as soon as eight are there.
    // For "TWE=": T is 19 and W is 22, making 1238 with 12 bits; shifted right by 4 that is 77,
    // "M". E is 4, making 79236 with 10 bits; shifted by 2 and masked that is 97, "a". The two
    // bits left over are dropped. Old high bits fall off the unsigned buffer, which does no harm
    // as they were already written.
    buffer = (buffer << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // From the first "=" on, only "=" may follow. How many there are is not checked.
  for (; i < text.size(); ++i) {
    if (text[i] != '=') return std::nullopt;
  }
  return out;
}

// The client's view of a package, used by both the sales list and the purchase history. Without a
// bonus the description is an empty text, so the key is there for every package.
json packageView(const GoldBarPackage& p) {
  return {{"id", p.id},
          {"price", p.price},
          {"n_bars", p.bars},
          {"n_free_bars", p.freeBars},
          {"description", p.freeBars > 0 ? "充值赠送" + std::to_string(p.freeBars) + "金条" : std::string()},
          {"station_note_price", p.stationNotePrice}};
}

// The part after the last ".bar.", left as text. The caller compares it with the order's package
// id written out, so "07" does not match package 7.
std::optional<std::string> productIdPackageSuffix(const std::string& productId) {
  const auto at = productId.rfind(".bar.");
  if (at == std::string::npos) return std::nullopt;
  return productId.substr(at + 5);
}

// Checks run from the receipt outwards: its signature, the order it names, the order's owner, the
// product, and the store's record of the transaction. Only then does anything change. A 400 means
// that the receipt is refused for good; a repeat of a settled order or an already used transaction
// is answered as ok, with "success" telling the outcome.
ApiReply iapValidate(OperationContext& c) {
  auto& db = c.server.db;
  const auto receiptText = Params::text(c.params, "receipt-data");
  if (!receiptText || receiptText->empty() || receiptText->size() > kMaxReceiptBytes) {
    return ApiReply::badParameter("\"receipt-data\" is required");
  }
  const auto bytes = base64Decode(*receiptText);
  // Text that is no Base64 and a receipt that fails verification end in the same refusal, so the
  // client can't tell them apart.
  const auto receipt = bytes ? StoreReceipt::verify(*bytes, c.server.config.storeReceiptKey) : std::nullopt;
  if (!receipt) {
    c.server.log.warning("wallet", "user " + std::to_string(c.user()) + " sent a receipt that does not verify");
    return ApiReply::error(400, "bad_receipt", "收据无效");
  }
  // The order: the receipt names it; an "id" sent along must agree.
  std::int64_t orderId = 0;
  // std::stoll throws when the text does not start with a number or is out of range, and stops
  // quietly at the first other character. Comparing the count of characters used catches the
  // second case: "12x" uses 2 of 3 and becomes 0, which stands for no readable order id.
  try {
    std::size_t used = 0;
    orderId = std::stoll(receipt->applicationUsername, &used);
    if (used != receipt->applicationUsername.size()) orderId = 0;
  } catch (const std::exception&) {
    orderId = 0;
  }
  // A null "id" counts as not sent. One that is sent but is no integer is refused, not ignored.
  if (c.params.contains("id") && !c.params["id"].is_null()) {
    const auto sent = Params::integer(c.params, "id");
    if (!sent || *sent != orderId) return ApiReply::error(400, "bad_receipt", "收据与订单不符");
  }
  // The status read here is from before any change; the branches and the log line below rely on
  // that.
  auto order = db.queryOne(
      "SELECT user_id, bar_product_id, channel, status, store_transaction_id FROM bar_purchases WHERE id = ?",
      {orderId});
  if (!order || order->text(2) != "iap") return ApiReply::error(400, "bad_receipt", "订单不存在");
  if (order->integer(0) != c.user()) {
    // Another account's order: refused without a credit, and not with 400, so that the
    // app keeps the receipt until its owner validates it.
    return ApiReply::error(403, "not_your_order", "订单不属于当前账号");
  }
  const auto package = productIdPackageSuffix(receipt->productId);
  // The receipt's product must be the package ordered, or a receipt for a small package could
  // settle an order for a large one.
  if (!package || *package != std::to_string(order->integer(1))) {
    return ApiReply::error(400, "bad_receipt", "收据与商品不符");
  }
  // A valid signature is not enough: the charge must also be in the store's table, with the same
  // product.
  const auto charged = db.queryOne("SELECT product_id FROM store_transactions WHERE transaction_id = ?",
                                   {receipt->transactionId});
  if (!charged || charged->text(0) != receipt->productId) {
    return ApiReply::error(400, "bad_receipt", "交易不存在");
  }
  const std::string status = order->text(3);
  // Handled before the check for used transactions, because a repeated receipt's transaction is by
  // then in use, by this very order. An order settled with no transaction recorded, or with
  // another one, answers "success" false.
  if (status == "settled") {
    // Validated before: success again when it is the same transaction, nothing added.
    const bool same = order->optionalText(4) == receipt->transactionId;
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}}, {{"success", same}});
  }
  // One transaction settles one order. The count must be taken before this order's own row gets
  // the identifier, or it would find itself.
  if (db.queryInteger("SELECT COUNT(*) FROM bar_purchases WHERE store_transaction_id = ?", {receipt->transactionId}) >
      0) {
    return ApiReply::ok(json::object(), {{"success", false}});  // that payment settled another order
  }
  // Pending, or marked failed before the payment arrived: the verified payment settles it.
  db.run("UPDATE bar_purchases SET store_transaction_id = ? WHERE id = ?", {receipt->transactionId, orderId});
  // settleOrder looks at status and channel again, so an order that is neither pending nor failed
  // is not credited.
  if (!WalletOperations::settleOrder(c.server, orderId, c.nowMs)) {
    c.server.log.warning("wallet", "order " + std::to_string(orderId) + " in state " + status + " was not settled");
    return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}}, {{"success", false}});
  }
  c.server.log.info("wallet", "order " + std::to_string(orderId) + " settled by the store");
  return ApiReply::ok({{"me", ReplyViews::me(c.server, c.user())}}, {{"success", true}});
}

}  // namespace

// The pointer leads into the package table itself: the caller owns nothing, and null means that no
// such package is on sale.
const GoldBarPackage* findGoldBarPackage(std::int64_t id) {
  for (const auto& p : kGoldBarPackages) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

// Clears old unpaid orders of one user, or of everybody when no user is given. The limit is
// strict: an order exactly kUnpaidOrdersKeptMs old stays. Settled orders are never deleted here,
// but a payment that arrives after its order was removed finds nothing to settle.
void WalletOperations::forgetUnpaidOrders(Database& db, std::optional<std::int64_t> user, std::int64_t nowMs) {
  const std::int64_t before = nowMs - kUnpaidOrdersKeptMs;
  if (user) {
    db.run("DELETE FROM bar_purchases WHERE user_id = ? AND status IN ('pending', 'failed') AND created_ms < ?",
           {*user, before});
  } else {
    db.run("DELETE FROM bar_purchases WHERE status IN ('pending', 'failed') AND created_ms < ?", {before});
  }
}

// Settles an unpaid order once and credits its bars; false means that nothing was changed. The
// status change and the credit are separate writes that depend on each other, so they belong in
// one transaction of the caller.
bool WalletOperations::settleOrder(ServerContext& s, std::int64_t orderId, std::int64_t nowMs) {
  // Only a payment settles here: a package bought with station notes is paid at once.
  auto order = s.db.queryOne("SELECT user_id, n_bars, n_free_bars, channel FROM bar_purchases WHERE id = ? AND "
                             "status IN ('pending', 'failed') AND channel IN ('iap', 'alipay', 'wechat')",
                             {orderId});
  if (!order) return false;
  // From here on the query above no longer finds the order, which is what keeps a second call from
  // crediting it again.
  s.db.run("UPDATE bar_purchases SET status = 'settled', settled_ms = ? WHERE id = ?", {nowMs, orderId});
  // The package's bars are what was paid for; its bonus is free bars.
  s.wallet.addBars(order->integer(0), {order->integer(1), order->integer(2)},
                   "order " + std::to_string(orderId) + " by " + order->text(3), nowMs);
  return true;
}

// Registers the wallet's operations, all for signed-in users. Handlers that touch orders take the
// user from the context and not from the parameters.
void WalletOperations::addTo(ApiRouter& router) {
  router.add("getBarProducts", Access::signedIn, [](OperationContext&) {
    json products = json::array();
    // Packages are listed in the order of the table.
    for (const auto& p : kGoldBarPackages) products.push_back(packageView(p));
    return ApiReply::ok({{"bar_products", products}, {"tip", "金条可用于赠送礼物；购买后即时到账。"}});
  });

  router.add("purchaseBars", Access::signedIn, [](OperationContext& c) {
    const auto id = Params::integer(c.params, "bar_product_id");
    if (!id) return ApiReply::badParameter("\"bar_product_id\" is required");
    const GoldBarPackage* package = findGoldBarPackage(*id);
    if (!package) return ApiReply::notFound("gold-bar package " + std::to_string(*id));
    const std::string channel = Params::text(c.params, "channel").value_or("");
    // "station_note" is refused here, since a pending order with that channel could never be
    // settled; createStationNoteToBar sells for notes.
    if (channel != "iap" && channel != "alipay" && channel != "wechat") {
      return ApiReply::badParameter("\"channel\" is one of iap, alipay, wechat");
    }
    auto& db = c.server.db;
    // Old unpaid orders are cleared whenever their owner starts a new one, which keeps abandoned
    // purchases from piling up.
    forgetUnpaidOrders(db, c.user(), c.nowMs);
    std::optional<std::string> chargeId;
    // A store purchase has no charge: its receipt carries the order's id instead, and the column
    // stays null.
    if (channel != "iap") chargeId = randomChargeId();
    // Price and bars are copied from the package into the order, and settling credits the copied
    // numbers. A later change to the package table thus does not alter what an open order gives.
    db.run("INSERT INTO bar_purchases (user_id, bar_product_id, channel, cost, n_bars, n_free_bars, status, "
           "charge_id, created_ms) VALUES (?, ?, ?, ?, ?, ?, 'pending', ?, ?)",
           {c.user(), package->id, channel, package->price, package->bars, package->freeBars,
            chargeId ? SqlValue(*chargeId) : SqlValue(), c.nowMs});
    // Must be read straight after the insert, before another insert replaces it.
    const std::int64_t orderId = db.lastInsertId();
    json data = {{"transaction_record", {{"id", orderId}, {"status", "pending"}, {"channel", channel}}}};
    if (chargeId) {
      // The amount is in hundredths of a yuan, so a price of 6 becomes 600. The order's id goes
      // along as text.
      data["pingpp_charge"] = {{"id", *chargeId},
                               {"channel", channel},
                               {"amount", package->price * 100},
                               {"order_no", std::to_string(orderId)},
                               {"currency", "cny"}};
    }
    return ApiReply::ok(data);
  });

  router.add("iapValidate", Access::signedIn, iapValidate);

  router.add("purchaseFailed", Access::signedIn, [](OperationContext& c) {
    const auto id = Params::integer(c.params, "order_id");
    if (!id) return ApiReply::badParameter("\"order_id\" is required");
    // Only the owner marks an order, and only a pending one; a settled one stays settled.
    // A payment that arrives later still settles a failed order.
    auto& db = c.server.db;
    // Another user's order gets the same answer as one that does not exist, so the reply does not
    // reveal it.
    if (db.queryInteger("SELECT COUNT(*) FROM bar_purchases WHERE id = ? AND user_id = ?", {*id, c.user()}) == 0) {
      return ApiReply::notFound("order " + std::to_string(*id));
    }
    // The status condition makes repeats harmless: for a failed or settled order no row matches,
    // and the answer is still ok.
    db.run("UPDATE bar_purchases SET status = 'failed' WHERE id = ? AND user_id = ? AND status = 'pending'",
           {*id, c.user()});
    return ApiReply::ok(json::object());
  });

  router.add("createStationNoteToBar", Access::signedIn, [](OperationContext& c) {
    const auto id = Params::integer(c.params, "bar_product_id");
    if (!id) return ApiReply::badParameter("\"bar_product_id\" is required");
    const GoldBarPackage* package = findGoldBarPackage(*id);
    if (!package) return ApiReply::notFound("gold-bar package " + std::to_string(*id));
    // Free notes go first, so that the user keeps the notes that cash out.
    const auto spent =
        c.server.wallet.spendStationNotes(c.user(), package->stationNotePrice, "bar_purchase", c.nowMs);
    // Stopping here leaves no order row and no credit, which is why the notes are spent before
    // either is written.
    if (!spent) return ApiReply::error(400, "not_enough_station_notes", "台券不足");
    // No bonus: notes are money already. The bars are paid as far as paid notes bought them
    // (rounded down), the rest free.
    WalletAmount bars;
    // With 100 bars for 120 notes, 50 of them paid, 100 * 50 / 120 gives 41 paid bars and the
    // other 59 are free. Multiplying first matters: 50 / 120 alone would be 0 in whole numbers.
    // The condition avoids dividing by zero.
    bars.paid = package->stationNotePrice > 0 ? package->bars * spent->paid / package->stationNotePrice : 0;
    bars.free = package->bars - bars.paid;
    auto& db = c.server.db;
    // The row holds the package's full bars with no bonus, and settled_ms equals created_ms. How
    // the bars split into paid and free is not in this row; it goes only into the wallet credit
    // below.
    db.run("INSERT INTO bar_purchases (user_id, bar_product_id, channel, station_note_cost, n_bars, n_free_bars, "
           "status, created_ms, settled_ms) VALUES (?, ?, 'station_note', ?, ?, 0, 'settled', ?, ?)",
           {c.user(), package->id, package->stationNotePrice, package->bars, c.nowMs, c.nowMs});
    const std::int64_t orderId = db.lastInsertId();
    c.server.wallet.addBars(c.user(), bars, "order " + std::to_string(orderId) + " by station_note", c.nowMs);
    return ApiReply::ok({{"bar_purchase",
                          {{"id", orderId}, {"station_note_cost", package->stationNotePrice}, {"n_bars", package->bars}}},
                         {"me", ReplyViews::me(c.server, c.user())}});
  });

  router.add("getMyBarPurchases", Access::signedIn, [](OperationContext& c) {
    json list = json::array();
    static const ListOrder order({{"id", true}});  // newest first
    const PageStart start = PageStart::of(c);
    std::vector<SqlValue> params{c.user()};
    // The first placeholder is the user's id, already in the list; the order's condition follows
    // it, so the pieces must be joined in this sequence.
    std::string sql = "SELECT id, bar_product_id, channel, cost, station_note_cost, n_bars, n_free_bars, created_ms "
                      "FROM bar_purchases WHERE user_id = ? AND status = 'settled'" + order.after(start, &params);
    sql += order.orderAndLimit(start, &params);
    auto rows = c.server.db.query(sql, params);
    const auto next = order.trim(&rows, 0);  // the key is the row's id, column 0
    for (const auto& row : rows) {
      // A package may have left the table since it was bought. The entry is then listed without
      // "bar_product", while its numbers come from the row.
      const GoldBarPackage* package = findGoldBarPackage(row.integer(1));
      const std::string channel = row.text(2);
      // A channel without an entry here is shown by its raw name.
      static const std::map<std::string, std::string> kNames = {
          {"iap", "Apple 账号支付"}, {"alipay", "支付宝支付"}, {"wechat", "微信支付"}, {"station_note", "台券兑换"}};
      // "n_bars" is the total received: 100 bought and 10 free show as 110.
      json item = {{"id", row.integer(0)},
                   {"user_id", c.user()},
                   {"n_bars", row.integer(5) + row.integer(6)},
                   {"cost", row.integer(3)},
                   {"station_note_cost", row.integer(4)},
                   {"payment_method", channel},
                   {"payment_method_description", kNames.count(channel) ? kNames.at(channel) : channel},
                   {"created_on", ReplyViews::serverDate(row.integer(7))}};
      if (package) item["bar_product"] = packageView(*package);
      list.push_back(item);
    }
    return ApiReply::page({{"bar_purchases", list}}, nextPagePath(c, next));
  });
}

}  // namespace kwlserver
