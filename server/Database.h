#pragma once
// The server's SQLite connection: write-ahead logging, foreign keys, statements with bound
// parameters only, rows as values, and the schema version (PRAGMA user_version).
// A fault of the database (disk full, a damaged file) throws DatabaseError; the API router
// turns it into an error reply and rolls the operation back. Callers hold mutex() for a
// whole operation, so one operation runs at a time; any thread while holding it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace kwlserver {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct SqlRow {
  std::vector<SqlValue> cells;
  bool isNull(std::size_t i) const;
  std::int64_t integer(std::size_t i) const;  // 0 for null
  std::optional<std::int64_t> optionalInteger(std::size_t i) const;
  double real(std::size_t i) const;
  std::string text(std::size_t i) const;  // "" for null
  std::optional<std::string> optionalText(std::size_t i) const;
};

class Database {
 public:
  // Opens (creating) the file; nullptr and `error` naming the path when that fails.
  static std::unique_ptr<Database> open(const std::string& path, std::string* error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::mutex& mutex() { return mutex_; }

  // Statements without parameters, separated by semicolons (the schema).
  void exec(const std::string& sql);
  // One statement; returns the number of rows changed.
  std::int64_t run(const std::string& sql, const std::vector<SqlValue>& params = {});
  std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {});
  std::optional<SqlRow> queryOne(const std::string& sql, const std::vector<SqlValue>& params = {});
  // The first cell of the first row, 0 when there is none.
  std::int64_t queryInteger(const std::string& sql, const std::vector<SqlValue>& params = {});
  std::int64_t lastInsertId() const;

  int userVersion();
  void setUserVersion(int version);

  // A write transaction that rolls back unless committed.
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    Database& db_;
    bool open_ = true;
  };

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  [[noreturn]] void fail(const std::string& what) const;
  sqlite3* db_;
  std::mutex mutex_;
};

}  // namespace kwlserver
