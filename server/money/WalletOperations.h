#pragma once
// Buying gold bars. An order ("purchaseBars") is only a promise: bars are added when the
// payment is settled by the server's own record, never by the client's word.
// - "iap": the order waits for "iapValidate" with a receipt that the store sandbox signed
//   (server/money/StoreSandbox.h); the receipt's product must be the order's package and its
//   application username the order id. A transaction settles one order once, however
//   often it is validated; a receipt that cannot be checked is refused with HTTP 400, and
//   a good receipt of another account's order with HTTP 403 (the app keeps that one for
//   its owner). A reply says success only when the order is settled.
// - "purchaseFailed" marks the caller's own pending order failed; a payment that arrives
//   later settles it all the same.
// - "alipay", "wechat": the order carries a charge for the payment aggregator; the
//   aggregator's notice to the server settles it (StoreSandbox's "/pay/v1/notify").
// - "createStationNoteToBar": paid at once from the user's station notes, free notes first;
//   it gives the package's bars without the bonus, paid bars only as far as paid notes
//   bought them (WalletStore.h).
// Each runs in the operation's one transaction.
#include <cstdint>
#include <optional>

namespace kwlserver {

class ApiRouter;
class Database;
struct ServerContext;

struct GoldBarPackage {
  std::int64_t id;
  std::int64_t price;  // yuan
  std::int64_t bars;
  std::int64_t freeBars;
  std::int64_t stationNotePrice;
};
// The packages on sale, cheapest first.
inline constexpr GoldBarPackage kGoldBarPackages[] = {
    {1, 6, 60, 0, 60}, {2, 30, 300, 15, 300}, {3, 98, 980, 60, 980}, {4, 298, 2980, 220, 2980}};
const GoldBarPackage* findGoldBarPackage(std::int64_t id);

class WalletOperations {
 public:
  static void addTo(ApiRouter& router);
  // Settles a pending order paid through the store or the aggregator, or one marked failed
  // whose payment arrived after all: adds its bars as paid bars and its bonus as free bars,
  // with a ledger entry. False when the order is neither (settled once).
  static bool settleOrder(ServerContext& s, std::int64_t orderId, std::int64_t nowMs);
  // An order no payment settled (pending, or marked failed) is forgotten this long after it
  // was made: a charge of the aggregator expires within a day, a store receipt is sent at
  // once. A user's own are forgotten at each new order, everyone's at a start.
  static constexpr std::int64_t kUnpaidOrdersKeptMs = 2LL * 24 * 3600 * 1000;
  // Removes the unpaid orders older than kUnpaidOrdersKeptMs (of one user, or of everyone).
  static void forgetUnpaidOrders(Database& db, std::optional<std::int64_t> user, std::int64_t nowMs);
};

}  // namespace kwlserver
