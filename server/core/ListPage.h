#pragma once
// Keyset paging of the server's lists. Each list is read in its own stable order, whose last
// key is unique, and a next page starts after the position of the last entry sent: the sort
// values of that entry, carried in the next page's path as "after=<cursor>", the position
// sealed for its list (server/core/ListCursor.h). Rows added or
// removed between two pages therefore neither repeat nor hide an entry that was there at both
// requests. A path with only "page=N" (the older form) still reads from offset (N - 1) pages.
// Used on a request's thread while the database's lock is held.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/Database.h"

namespace kwlserver {

struct OperationContext;

// The sort values of one entry, in the list's key order.
using ListPosition = std::vector<std::int64_t>;

// One key of a list's order: an SQL expression over the query's rows and its direction.
struct ListKey {
  std::string expression;
  bool descending = true;
};

// Where a page of a list starts.
struct PageStart {
  std::optional<ListPosition> after;  // the position of the last entry sent before
  int offset = 0;                     // rows to pass over (only without a position)

  static PageStart of(const OperationContext& c);
};

// A page of entries and the position of its last entry when a next page exists.
struct IdPage {
  std::vector<std::int64_t> ids;
  std::optional<ListPosition> next;
};

class ListOrder {
 public:
  // `keys` end with one whose values are unique within the list.
  explicit ListOrder(std::vector<ListKey> keys);

  // ", k1, k2…" to follow the select list's own columns.
  std::string columns() const;
  // " AND (…)" keeping only rows after the start's position ("" from an offset); its values
  // are appended to `params`.
  std::string after(const PageStart& start, std::vector<SqlValue>* params) const;
  // " ORDER BY … LIMIT ? OFFSET ?" reading one entry more than a page; the limit and offset
  // are appended to `params`.
  std::string orderAndLimit(const PageStart& start, std::vector<SqlValue>* params) const;

  // Trims rows read with orderAndLimit() to a page, returning the position of the last one
  // kept when there were more (its keys read from column `firstKey` on).
  std::optional<ListPosition> trim(std::vector<SqlRow>* rows, std::size_t firstKey) const;
  // The page of rows whose column 0 is the entry and columns() follow it.
  IdPage idPage(std::vector<SqlRow> rows) const;
  // Reads "SELECT <entry> FROM … WHERE …" (`fromWhere`, with the parameters `params`) a page at
  // a time in this order.
  IdPage read(Database& db, const std::string& entry, const std::string& fromWhere, std::vector<SqlValue> params,
              const PageStart& start) const;

  std::size_t size() const { return keys_.size(); }

 private:
  std::vector<ListKey> keys_;
};

// The path of the page after `position` of the context's operation, or none when `position`
// is none (the list has ended).
std::optional<std::string> nextPagePath(const OperationContext& c, const std::optional<ListPosition>& position);

// "v1_v2…" as sealed in a cursor, and back; none for text that is not 1 to 4 whole numbers.
std::string positionText(const ListPosition& position);
std::optional<ListPosition> parsePosition(const std::string& text);

}  // namespace kwlserver
