#include "platform/services/SqliteDatabase.h"

#include <sqlite3.h>

#include "platform/foundation/FileSystem.h"

namespace services {

namespace {
struct StatementCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementCloser>;
}  // namespace

foundation::Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::string& path) {
  if (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
    if (auto s = foundation::createDirectories(path.substr(0, slash)); !s) return s.error();
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close(db);
    return foundation::Error{"services.sqlite", rc, "cannot open " + path + ": " + message};
  }
  sqlite3_busy_timeout(db, 2000);
  std::unique_ptr<SqliteDatabase> out(new SqliteDatabase(db, path));
  if (auto s = out->exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !s) return s.error();
  return out;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

foundation::Error SqliteDatabase::error(const std::string& what) const {
  return foundation::Error{"services.sqlite", sqlite3_extended_errcode(db_), what + ": " + sqlite3_errmsg(db_)};
}

foundation::Status SqliteDatabase::exec(const std::string& sql) {
  std::lock_guard lock(mutex_);
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return foundation::Error{"services.sqlite", rc, "statement failed in " + path_ + ": " + text};
  }
  return {};
}

foundation::Result<std::vector<SqlRow>> SqliteDatabase::query(const std::string& sql,
                                                              const std::vector<SqlValue>& params) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    return error("cannot prepare a statement in " + path_);
  }
  StatementPtr stmt(raw);
  for (std::size_t i = 0; i < params.size(); ++i) {
    int index = static_cast<int>(i + 1);
    int rc = std::visit(
        [&](const auto& v) -> int {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) return sqlite3_bind_null(raw, index);
          else if constexpr (std::is_same_v<T, std::int64_t>) return sqlite3_bind_int64(raw, index, v);
          else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(raw, index, v);
          else return sqlite3_bind_text(raw, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        },
        params[i]);
    if (rc != SQLITE_OK) return error("cannot bind a parameter in " + path_);
  }
  std::vector<SqlRow> rows;
  for (;;) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return error("statement failed in " + path_);
    int columns = sqlite3_column_count(raw);
    SqlRow row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(raw, c)) {
        case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(raw, c))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(raw, c)); break;
        case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
        default: {
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
          row.emplace_back(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, c))));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

foundation::Status SqliteDatabase::run(const std::string& sql, const std::vector<SqlValue>& params) {
  auto r = query(sql, params);
  if (!r) return r.error();
  return {};
}

int SqliteDatabase::changes() const {
  std::lock_guard lock(mutex_);
  return sqlite3_changes(db_);
}

int SqliteDatabase::userVersion() {
  auto rows = query("PRAGMA user_version");
  if (!rows || rows->empty() || rows->front().empty()) return 0;
  return static_cast<int>(integer(rows->front().front()));
}

foundation::Status SqliteDatabase::setUserVersion(int version) {
  return exec("PRAGMA user_version = " + std::to_string(version));
}

std::optional<std::string> SqliteDatabase::text(const SqlValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

std::int64_t SqliteDatabase::integer(const SqlValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  return 0;
}

}  // namespace services
