/*
 * Wraps one SQLite connection: it opens and configures the file, runs statements with bound values
 * and copies result rows out. run and query follow the same path: prepare a Statement, bind the
 * parameters, step until done, and throw DatabaseError through fail if a stage goes wrong.
 * queryOne and queryInteger narrow the result of query. Change counts, insert ids and error
 * messages belong to the connection, not to a statement, so they must be read before another call
 * replaces them. Transaction brackets several such calls and rolls back unless commit succeeds.
 */
#include "server/Database.h"

#include <sqlite3.h>

namespace kwlserver {

namespace {

// Owns one prepared statement for the length of a call, so it is finalized on a throw too. Only
// the first statement in the text is compiled; the rest is ignored. get() is null when preparing
// failed, and finalizing null does nothing.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
      statement_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

bool bindAll(sqlite3_stmt* statement, const std::vector<SqlValue>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] binds to index 1. A value too many fails the
    // bind, while a placeholder without a value stays NULL and raises no error.
    const int index = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    const SqlValue& v = params[i];
    if (std::holds_alternative<std::monostate>(v)) {
      rc = sqlite3_bind_null(statement, index);
    } else if (auto* n = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(statement, index, *n);
    } else if (auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(statement, index, *d);
    } else {
      const std::string& s = std::get<std::string>(v);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The explicit length keeps
      // embedded zero bytes.
      rc = sqlite3_bind_text(statement, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

SqlValue cell(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_NULL: return std::monostate{};
    default: {
      // Text and blobs both land here. The text must be fetched before the byte count, because
      // fetching may convert the value and change its length.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
}

}  // namespace

// An index past the end counts as null, in keeping with the other accessors, which return their
// empty value for it.
bool SqlRow::isNull(std::size_t i) const { return i >= cells.size() || std::holds_alternative<std::monostate>(cells[i]); }

std::int64_t SqlRow::integer(std::size_t i) const { return optionalInteger(i).value_or(0); }

// A real is cut toward zero, so 2.9 gives 2. Text is not parsed: a cell holding "42" gives nullopt
// here and 0 from integer.
std::optional<std::int64_t> SqlRow::optionalInteger(std::size_t i) const {
  if (i >= cells.size()) return std::nullopt;
  if (auto* n = std::get_if<std::int64_t>(&cells[i])) return *n;
  if (auto* d = std::get_if<double>(&cells[i])) return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

double SqlRow::real(std::size_t i) const {
  if (i >= cells.size()) return 0;
  if (auto* d = std::get_if<double>(&cells[i])) return *d;
  if (auto* n = std::get_if<std::int64_t>(&cells[i])) return static_cast<double>(*n);
  return 0;
}

std::string SqlRow::text(std::size_t i) const { return optionalText(i).value_or(std::string()); }

// Integers are written out in decimal, but a real gives nullopt, so text returns an empty string
// for it.
std::optional<std::string> SqlRow::optionalText(std::size_t i) const {
  if (i >= cells.size()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&cells[i])) return *s;
  if (auto* n = std::get_if<std::int64_t>(&cells[i])) return std::to_string(*n);
  return std::nullopt;
}

std::unique_ptr<Database> Database::open(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // SQLite usually hands back a handle even when opening fails, and it still has to be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // From here the Database owns the handle, so the early returns below close it.
  std::unique_ptr<Database> database(new Database(db));
  sqlite3_busy_timeout(db, 5000);
  try {
    // WAL keeps readers and the writer apart and survives a crash with the last commit.
    auto mode = database->queryOne("PRAGMA journal_mode=WAL");
    if (!mode || mode->text(0) != "wal") {
      if (error) *error = path + ": write-ahead logging is not available";
      return nullptr;
    }
    // Foreign key enforcement is a setting of the connection, not of the file, so each open has to
    // turn it on.
    database->exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;");
  } catch (const DatabaseError& e) {
    if (error) *error = path + ": " + e.what();
    return nullptr;
  }
  return database;
}

Database::~Database() { sqlite3_close(db_); }

// Reads the connection's latest error, so call it straight after the failing step.
void Database::fail(const std::string& what) const { throw DatabaseError(what + ": " + sqlite3_errmsg(db_)); }

// Stops at the first failing statement; those before it keep their effect unless a transaction
// encloses them.
void Database::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // Copied before the free, since SQLite allocated the message and the exception needs the text
    // afterwards.
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw DatabaseError("statement failed: " + text);
  }
}

std::int64_t Database::run(const std::string& sql, const std::vector<SqlValue>& params) {
  Statement statement(db_, sql);
  if (!statement.get()) fail("prepare");
  if (!bindAll(statement.get(), params)) fail("bind");
  int rc;
  // Rows a statement returns are stepped over, because it has finished only at SQLITE_DONE.
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail("step");
  // Rows changed by triggers or foreign key actions are not counted. After a statement other than
  // INSERT, UPDATE or DELETE this is still the previous count.
  return sqlite3_changes(db_);
}

std::vector<SqlRow> Database::query(const std::string& sql, const std::vector<SqlValue>& params) {
  Statement statement(db_, sql);
  if (!statement.get()) fail("prepare");
  if (!bindAll(statement.get(), params)) fail("bind");
  std::vector<SqlRow> rows;
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    SqlRow row;
    const int columns = sqlite3_column_count(statement.get());
    row.cells.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.cells.push_back(cell(statement.get(), c));
    rows.push_back(std::move(row));
  }
  // An error partway throws, so callers never get a partial list.
  if (rc != SQLITE_DONE) fail("step");
  return rows;
}

// Reads the whole result before keeping the first row, so a query that can match many rows should
// carry its own LIMIT.
std::optional<SqlRow> Database::queryOne(const std::string& sql, const std::vector<SqlValue>& params) {
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::int64_t Database::queryInteger(const std::string& sql, const std::vector<SqlValue>& params) {
  auto row = queryOne(sql, params);
  // No row and a NULL cell both give 0; a caller that must tell them apart needs queryOne.
  return row ? row->integer(0) : 0;
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int Database::userVersion() { return static_cast<int>(queryInteger("PRAGMA user_version")); }

void Database::setUserVersion(int version) {
  // PRAGMA takes no bound parameters; the version is a number of ours, never input.
  exec("PRAGMA user_version=" + std::to_string(version));
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// midway. Transactions do not nest: a second BEGIN on the connection throws.
Database::Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
  if (!open_) return;
  // A destructor may run while another exception unwinds, so an error must not leave it.
  try {
    db_.exec("ROLLBACK");
  } catch (const DatabaseError&) {
    // A failed statement may already have ended the transaction.
  }
}

void Database::Transaction::commit() {
  db_.exec("COMMIT");
  // Cleared only after COMMIT succeeds; if that throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace kwlserver
