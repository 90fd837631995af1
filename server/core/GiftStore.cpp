/*
 * Reads the gift catalogue from sponsor_products, and appends gifts to the gifts table, from which
 * rankings and totals are computed anew on each call. No running totals are stored, so a recorded
 * gift counts in the next query. The rankings return user ids only, in rank order, without the
 * sums behind them.
 */
#include "server/core/GiftStore.h"

#include "server/core/Database.h"

namespace kwlserver {

namespace {

// productOf reads these columns by position, so a column added, removed or moved here needs the
// same change there.
constexpr const char* kColumns =
    "id, description, short_description, full_description, n_bars, n_max, url, sound, animation_code, "
    "animation_duration, post_animation_duration, type, is_invalid";

// Null cells become 0 or an empty string, so a null type replaces the struct's default "normal"
// with "".
SponsorProduct productOf(const SqlRow& row) {
  SponsorProduct p;
  p.id = row.integer(0);
  p.description = row.text(1);
  p.shortDescription = row.text(2);
  p.fullDescription = row.text(3);
  p.bars = row.integer(4);
  p.maxCount = row.integer(5);
  p.url = row.text(6);
  p.sound = row.text(7);
  p.animationCode = row.text(8);
  p.animationDuration = row.real(9);
  p.postAnimationDuration = row.real(10);
  p.type = row.text(11);
  p.invalid = row.integer(12) != 0;
  return p;
}

std::vector<std::int64_t> firstColumn(const std::vector<SqlRow>& rows) {
  std::vector<std::int64_t> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.integer(0));
  return out;
}

}  // namespace

std::vector<SponsorProduct> GiftStore::products() {
  std::vector<SponsorProduct> out;
  for (const auto& row : db_.query(std::string("SELECT ") + kColumns + " FROM sponsor_products ORDER BY order_no, id")) {
    out.push_back(productOf(row));
  }
  return out;
}

// A product marked invalid is returned too, with its flag set; nullopt means only that no row has
// this id.
std::optional<SponsorProduct> GiftStore::product(std::int64_t id) {
  auto row = db_.queryOne(std::string("SELECT ") + kColumns + " FROM sponsor_products WHERE id = ?", {id});
  if (!row) return std::nullopt;
  return productOf(*row);
}

// Stores the bars as passed in, without multiplying price by count or looking up the product. A
// missing vote option and an empty note are both written as NULL.
void GiftStore::record(const GiftRecord& gift, std::int64_t nowMs) {
  db_.run("INSERT INTO gifts (broadcast_id, sender_id, receiver_id, sponsor_product_id, n_sponsor_products, n_bars, "
          "vote_option_id, note, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {gift.broadcastId, gift.senderId, gift.receiverId, gift.productId, gift.count, gift.bars,
           gift.voteOptionId ? SqlValue(*gift.voteOptionId) : SqlValue(),
           gift.note.empty() ? SqlValue() : SqlValue(gift.note), nowMs});
}

// Without sinceMs the bound is 0, which admits every gift with a time of 0 or later. Equal sums
// are ordered by sender id, so pages do not shuffle: if 4 gave 60 bars, 9 gave 50 and 7 gave 30 +
// 20, the order is 4, 7, 9, and limit 2 with offset 2 returns just 9.
std::vector<std::int64_t> GiftStore::topSponsors(std::int64_t receiver, std::optional<std::int64_t> sinceMs, int limit,
                                                 int offset) {
  return firstColumn(db_.query(
      "SELECT sender_id FROM gifts WHERE receiver_id = ? AND created_ms >= ? GROUP BY sender_id "
      "ORDER BY SUM(n_bars) DESC, sender_id LIMIT ? OFFSET ?",
      {receiver, sinceMs.value_or(0), std::int64_t{limit}, std::int64_t{offset}}));
}

std::vector<std::int64_t> GiftStore::mostSponsoring(int limit, int offset) {
  return firstColumn(db_.query(
      "SELECT sender_id FROM gifts GROUP BY sender_id ORDER BY SUM(n_bars) DESC, sender_id LIMIT ? OFFSET ?",
      {std::int64_t{limit}, std::int64_t{offset}}));
}

std::vector<std::int64_t> GiftStore::mostSponsored(int limit, int offset) {
  return firstColumn(db_.query(
      "SELECT receiver_id FROM gifts GROUP BY receiver_id ORDER BY SUM(n_bars) DESC, receiver_id LIMIT ? OFFSET ?",
      {std::int64_t{limit}, std::int64_t{offset}}));
}

// SUM over no rows is NULL in SQL; COALESCE turns it into 0 for a user who gave nothing.
std::int64_t GiftStore::barsGivenBy(std::int64_t user) {
  return db_.queryInteger("SELECT COALESCE(SUM(n_bars), 0) FROM gifts WHERE sender_id = ?", {user});
}

std::int64_t GiftStore::barsReceivedBy(std::int64_t user) {
  return db_.queryInteger("SELECT COALESCE(SUM(n_bars), 0) FROM gifts WHERE receiver_id = ?", {user});
}

std::int64_t GiftStore::barsReceivedIn(std::int64_t broadcastId) {
  return db_.queryInteger("SELECT COALESCE(SUM(n_bars), 0) FROM gifts WHERE broadcast_id = ?", {broadcastId});
}

// Counts people, not gifts: three gifts from one sender count once.
std::int64_t GiftStore::sponsorCount(std::int64_t receiver) {
  return db_.queryInteger("SELECT COUNT(DISTINCT sender_id) FROM gifts WHERE receiver_id = ?", {receiver});
}

}  // namespace kwlserver
