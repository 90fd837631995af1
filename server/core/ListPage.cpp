/*
 * Builds the SQL that reads a list page by page and turns the rows into a page. after() skips what
 * was already sent, orderAndLimit() asks for one row too many, and trim() uses that row to tell
 * whether a next page exists, whose position nextPagePath() seals into a path. Values are appended
 * to `params` in the order of their "?" marks, so after() must run before orderAndLimit().
 */
#include "server/core/ListPage.h"

#include <charconv>

#include "server/core/ListCursor.h"
#include "server/core/OperationContext.h"
#include "server/core/ServerContext.h"

namespace kwlserver {

namespace {

constexpr std::size_t kMaxKeys = 4;
// Four values of at most 20 characters and three separators make 83, so every position of up to
// kMaxKeys values fits.
constexpr std::size_t kMaxPositionText = 100;

// A position of another order (another key count) is not honoured. Positions come sealed
// for their own list (server/core/ListCursor.h), so only a fault of this server could give one.
bool fits(const PageStart& start, std::size_t keys) { return start.after && start.after->size() == keys; }

}  // namespace

PageStart PageStart::of(const OperationContext& c) {
  PageStart start;
  start.after = c.after;
  start.offset = c.after ? 0 : c.offset();
  return start;
}

ListOrder::ListOrder(std::vector<ListKey> keys) : keys_(std::move(keys)) {}

std::string ListOrder::columns() const {
  std::string sql;
  for (const auto& key : keys_) sql += ", " + key.expression;
  return sql;
}

std::string ListOrder::after(const PageStart& start, std::vector<SqlValue>* params) const {
  if (!fits(start, keys_.size())) return {};
  const ListPosition& at = *start.after;
  bool oneDirection = true;
  for (const auto& key : keys_) oneDirection = oneDirection && key.descending == keys_.front().descending;
  if (oneDirection) {
    // A row-value comparison, which an index on the keys serves as a range.
    std::string left, right;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      left += (i ? ", " : "") + keys_[i].expression;
      right += i ? ", ?" : "?";
      params->emplace_back(at[i]);
    }
    return " AND ((" + left + ") " + (keys_.front().descending ? "<" : ">") + " (" + right + "))";
  }
  // (k1 after v1) OR (k1 = v1 AND k2 after v2) OR …
  std::string sql;
  // With keys a DESC, b ASC and the position (9, 4) this gives "(a < ?) OR (a = ? AND b > ?)" and
  // the values 9, 9, 4.
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    sql += i ? " OR (" : "(";
    for (std::size_t j = 0; j < i; ++j) {
      sql += keys_[j].expression + " = ? AND ";
      params->emplace_back(at[j]);
    }
    sql += keys_[i].expression + (keys_[i].descending ? " < ?" : " > ?") + ")";
    params->emplace_back(at[i]);
  }
  // The outer parentheses keep the ORs from loosening the conditions that stand before this one.
  return " AND (" + sql + ")";
}

std::string ListOrder::orderAndLimit(const PageStart& start, std::vector<SqlValue>* params) const {
  std::string sql = " ORDER BY ";
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    sql += (i ? ", " : "") + keys_[i].expression + (keys_[i].descending ? " DESC" : "");
  }
  params->emplace_back(std::int64_t{kPageSize + 1});
  // A position that does not fit leaves the offset of `start`, which PageStart::of() set to 0: the
  // list then reads from its beginning.
  params->emplace_back(std::int64_t{fits(start, keys_.size()) ? 0 : start.offset});
  return sql + " LIMIT ? OFFSET ?";
}

// Of 21 rows 20 stay, and the position is that of the 20th: after() compares strictly, so the 21st
// opens the next page. Exactly 20 rows mean the list has ended, and no empty page follows.
std::optional<ListPosition> ListOrder::trim(std::vector<SqlRow>* rows, std::size_t firstKey) const {
  if (rows->size() <= static_cast<std::size_t>(kPageSize)) return std::nullopt;
  rows->resize(kPageSize);
  ListPosition position;
  for (std::size_t i = 0; i < keys_.size(); ++i) position.push_back(rows->back().integer(firstKey + i));
  return position;
}

IdPage ListOrder::idPage(std::vector<SqlRow> rows) const {
  IdPage page;
  page.next = trim(&rows, 1);
  page.ids.reserve(rows.size());
  for (const auto& row : rows) page.ids.push_back(row.integer(0));
  return page;
}

IdPage ListOrder::read(Database& db, const std::string& entry, const std::string& fromWhere,
                       std::vector<SqlValue> params, const PageStart& start) const {
  std::string sql = "SELECT " + entry + columns() + " " + fromWhere + after(start, &params);
  // A statement of its own, because operands of one "+" chain have no fixed order of evaluation
  // and the limit could be appended before the position's values.
  sql += orderAndLimit(start, &params);
  return idPage(db.query(sql, params));
}

std::optional<std::string> nextPagePath(const OperationContext& c, const std::optional<ListPosition>& position) {
  if (!position) return std::nullopt;
  return "/api/v4/" + c.operation + "?page=" + std::to_string(c.page + 1) + "&after=" +
         ListCursor::seal(c.server.listCursorKey, ListCursor::listOf(c.operation, c.userId, c.params), *position);
}

std::string positionText(const ListPosition& position) {
  std::string text;
  for (std::size_t i = 0; i < position.size(); ++i) text += (i ? "_" : "") + std::to_string(position[i]);
  return text;
}

// Accepts "15_-7", but not "5_", "5__6", a fifth value, or a number beyond 64 bits, which
// from_chars reports as an error.
std::optional<ListPosition> parsePosition(const std::string& text) {
  if (text.empty() || text.size() > kMaxPositionText) return std::nullopt;
  ListPosition position;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (true) {
    std::int64_t value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || next == p) return std::nullopt;
    position.push_back(value);
    if (position.size() > kMaxKeys) return std::nullopt;
    if (next == end) return position;
    if (*next != '_' || next + 1 == end) return std::nullopt;
    p = next + 1;
  }
}

}  // namespace kwlserver
