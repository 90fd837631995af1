#pragma once
// A small SQLite connection: statements with bound parameters, rows as values, and the
// schema version (PRAGMA user_version). Serialised: any thread, one statement at a time
// through the internal lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Error.h"

struct sqlite3;

namespace services {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

class SqliteDatabase {
 public:
  // Opens (creating) the file and its folder; the error names the path.
  static foundation::Result<std::unique_ptr<SqliteDatabase>> open(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  const std::string& path() const { return path_; }

  // Several statements without parameters.
  foundation::Status exec(const std::string& sql);
  // One statement; rows are not kept.
  foundation::Status run(const std::string& sql, const std::vector<SqlValue>& params = {});
  foundation::Result<std::vector<SqlRow>> query(const std::string& sql, const std::vector<SqlValue>& params = {});
  // Rows changed by the last run().
  int changes() const;

  int userVersion();
  foundation::Status setUserVersion(int version);

  // Reads of a row cell.
  static std::optional<std::string> text(const SqlValue& v);
  static std::int64_t integer(const SqlValue& v);

 private:
  SqliteDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  foundation::Error error(const std::string& what) const;
  sqlite3* db_;
  std::string path_;
  mutable std::recursive_mutex mutex_;
};

}  // namespace services
