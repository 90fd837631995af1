/*
 * Answers both record lists with one query that differs only in the column compared with the
 * signed-in user. The side chosen at registration picks that column, the page start bounds the
 * rows, and each row becomes a JSON record with both users and the product.
 */
#include "server/money/SponsorRecordOperations.h"

#include <nlohmann/json.hpp>

#include "server/core/ApiReply.h"
#include "server/core/ApiRouter.h"
#include "server/core/Database.h"
#include "server/core/GiftStore.h"
#include "server/core/ListPage.h"
#include "server/core/OperationContext.h"
#include "server/core/ReplyViews.h"
#include "server/core/ServerContext.h"

namespace kwlserver {

using nlohmann::json;

namespace {

enum class Side { sent, received };

ApiReply records(OperationContext& c, Side side) {
  // The column name is joined into the SQL text, so it must come from these two literals and never
  // from the request.
  const char* column = side == Side::sent ? "g.sender_id" : "g.receiver_id";
  // Newest first; the keys (columns 7 and 0) are among the record's own columns.
  static const ListOrder order({{"g.created_ms", true}, {"g.id", true}});
  const PageStart start = PageStart::of(c);
  // The user's id must be first, as it fills the first placeholder; the order's calls are then
  // given the same list for the placeholders that follow.
  std::vector<SqlValue> params{c.user()};
  std::string sql = std::string("SELECT g.id, g.sender_id, g.receiver_id, g.sponsor_product_id, g.n_sponsor_products, "
                                "g.n_bars, g.note, g.created_ms, g.id FROM gifts g JOIN sponsor_products p ON p.id = "
                                "g.sponsor_product_id WHERE p.type = 'user' AND ") +
                    column + " = ?" + order.after(start, &params);
  sql += order.orderAndLimit(start, &params);
  auto rows = c.server.db.query(sql, params);
  // g.id is selected a second time at the end, so both sort keys stand side by side from column 7
  // in the order's own sequence.
  const auto next = order.trim(&rows, 7);
  json list = json::array();
  for (const auto& row : rows) {
    json record = {{"id", row.integer(0)},
                   {"from_user", ReplyViews::user(c.server, row.integer(1), c.userId)},
                   {"to_user", ReplyViews::user(c.server, row.integer(2), c.userId)},
                   {"n_sponsor_products", row.integer(4)},
                   {"n_bars", row.integer(5)},
                   {"note", row.text(6)},
                   {"created_on", ReplyViews::serverDate(row.integer(7))}};
    // Without a product the record is still listed, only lacking "sponsor_product".
    if (auto product = c.server.gifts.product(row.integer(3))) record["sponsor_product"] = ReplyViews::product(*product);
    list.push_back(std::move(record));
  }
  return ApiReply::page({{"user_sponsor_records", list}}, nextPagePath(c, next));
}

}  // namespace

void SponsorRecordOperations::addTo(ApiRouter& router) {
  router.add("getMySendingUserSponsorRecords", Access::signedIn,
             [](OperationContext& c) { return records(c, Side::sent); });
  router.add("getMyReceivedUserSponsorRecords", Access::signedIn,
             [](OperationContext& c) { return records(c, Side::received); });
}

}  // namespace kwlserver
