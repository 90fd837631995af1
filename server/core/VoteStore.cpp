/*
 * Stores votes in two tables, one row for the vote and one for each of its options. create() fills
 * both, vote() puts them together again into one record, and latestOf() finds an id and leaves the
 * rest to vote(). addBars() changes an option's count later without touching the vote's row.
 */
#include "server/core/VoteStore.h"

#include "server/core/Database.h"

namespace kwlserver {

namespace {

// Expects the columns id, vote_id, name, order_no, n_bars in this order; the SELECTs in vote() and
// option() both have to keep it.
VoteOptionRecord optionOf(const SqlRow& row) {
  VoteOptionRecord o;
  o.id = row.integer(0);
  o.voteId = row.integer(1);
  o.name = row.text(2);
  o.orderNo = row.integer(3);
  o.bars = row.integer(4);
  return o;
}

}  // namespace

std::int64_t VoteStore::create(std::int64_t broadcastId, std::int64_t userId, std::int64_t nowMs, std::int64_t endsMs,
                               const std::vector<std::string>& optionNames) {
  // The inserts here are separate statements, so it takes the caller's transaction to keep a vote
  // from being stored with part of its options.
  db_.run("INSERT INTO votes (broadcast_id, user_id, started_ms, ends_ms) VALUES (?, ?, ?, ?)",
          {broadcastId, userId, nowMs, endsMs});
  // Read before the options are inserted, because those inserts produce ids of their own.
  const std::int64_t voteId = db_.lastInsertId();
  for (std::size_t i = 0; i < optionNames.size(); ++i) {
    // The position in `optionNames` becomes order_no, counted from 0: {"red", "blue"} gives red 0
    // and blue 1. Two equal names make two options with different ids.
    db_.run("INSERT INTO vote_options (vote_id, name, order_no) VALUES (?, ?, ?)",
            {voteId, optionNames[i], static_cast<std::int64_t>(i)});
  }
  return voteId;
}

std::optional<VoteRecord> VoteStore::vote(std::int64_t voteId) {
  auto row = db_.queryOne("SELECT id, broadcast_id, user_id, started_ms, ends_ms FROM votes WHERE id = ?", {voteId});
  if (!row) return std::nullopt;
  VoteRecord v;
  v.id = row->integer(0);
  v.broadcastId = row->integer(1);
  v.userId = row->integer(2);
  v.startedMs = row->integer(3);
  v.endsMs = row->integer(4);
  // The id settles the order between options with the same order_no, so the list comes out the
  // same at each read.
  for (const auto& o : db_.query("SELECT id, vote_id, name, order_no, n_bars FROM vote_options WHERE vote_id = ? "
                                 "ORDER BY order_no, id",
                                 {voteId})) {
    v.options.push_back(optionOf(o));
  }
  return v;
}

std::optional<VoteRecord> VoteStore::latestOf(std::int64_t broadcastId) {
  // Newest means the highest id, not the latest end time, and a vote that has already ended is
  // returned as well.
  auto row = db_.queryOne("SELECT id FROM votes WHERE broadcast_id = ? ORDER BY id DESC LIMIT 1", {broadcastId});
  if (!row) return std::nullopt;
  return vote(row->integer(0));
}

std::optional<VoteOptionRecord> VoteStore::option(std::int64_t optionId) {
  auto row = db_.queryOne("SELECT id, vote_id, name, order_no, n_bars FROM vote_options WHERE id = ?", {optionId});
  if (!row) return std::nullopt;
  return optionOf(*row);
}

void VoteStore::addBars(std::int64_t optionId, std::int64_t bars) {
  // The sum is made inside the statement, from the stored count. Whether the vote is still open is
  // not looked at here, and an unknown option id changes no row.
  db_.run("UPDATE vote_options SET n_bars = n_bars + ? WHERE id = ?", {bars, optionId});
}

}  // namespace kwlserver
