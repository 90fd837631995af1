#include "server/core/Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace kwlserver {

namespace {

// Statements a connection keeps at most; texts beyond these are prepared for one use.
constexpr std::size_t kMaxCachedStatements = 512;

bool bindAll(sqlite3_stmt* statement, const std::vector<SqlValue>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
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
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
}

}  // namespace

bool SqlRow::isNull(std::size_t i) const { return i >= cells.size() || std::holds_alternative<std::monostate>(cells[i]); }

std::int64_t SqlRow::integer(std::size_t i) const { return optionalInteger(i).value_or(0); }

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

std::optional<std::string> SqlRow::optionalText(std::size_t i) const {
  if (i >= cells.size()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&cells[i])) return *s;
  if (auto* n = std::get_if<std::int64_t>(&cells[i])) return std::to_string(*n);
  return std::nullopt;
}

struct Database::Connection {
  struct Cached {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
  };
  sqlite3* db = nullptr;
  bool readOnly = false;
  std::unordered_map<std::string, Cached> statements;

  ~Connection() {
    for (auto& [sql, cached] : statements) sqlite3_finalize(cached.statement);
    sqlite3_close(db);
  }
};

namespace {

// The connection a Reading gave this thread, and whose it is.
thread_local const Database* tReadingDatabase = nullptr;
thread_local Database::Connection* tReadingConnection = nullptr;

// A statement of the connection's cache (or one prepared for this use only when the cache
// is full or the same text is already being stepped); reset and unbound when done, so that
// it holds no snapshot between uses.
class Statement {
 public:
  Statement(Database::Connection& c, const std::string& sql) {
    auto it = c.statements.find(sql);
    if (it != c.statements.end() && !it->second.inUse) {
      cached_ = &it->second;
    } else if (it == c.statements.end() && c.statements.size() < kMaxCachedStatements) {
      sqlite3_stmt* prepared = nullptr;
      if (sqlite3_prepare_v2(c.db, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr) != SQLITE_OK) return;
      cached_ = &c.statements.emplace(sql, Database::Connection::Cached{prepared, false}).first->second;
    }
    if (cached_) {
      cached_->inUse = true;
      statement_ = cached_->statement;
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    } else if (sqlite3_prepare_v2(c.db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement_);
      statement_ = nullptr;
    }
  }
  ~Statement() {
    if (cached_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
      cached_->inUse = false;
    } else {
      sqlite3_finalize(statement_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }

 private:
  Database::Connection::Cached* cached_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// A database that other connections can share (not an in-memory or temporary one).
bool shareable(const std::string& path) { return !path.empty() && path != ":memory:" && path.rfind("file:", 0) != 0; }

}  // namespace

Database::Database(std::string path, std::unique_ptr<Connection> writer, std::size_t maxReaders)
    : path_(std::move(path)), writer_(std::move(writer)), maxReaders_(shareable(path_) ? maxReaders : 0) {}

std::unique_ptr<Database> Database::open(const std::string& path, std::string* error, std::size_t maxReaders) {
  // The file and its -wal and -shm (which SQLite makes with the file's mode) are the owner's
  // alone: they hold phone numbers, messages and payments.
  for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) break;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (file == path ? O_CREAT : 0), 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    } else if (file == path) {
      if (error) *error = path + ": cannot be opened (" + std::strerror(errno) + ")";
      return nullptr;
    }
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    return nullptr;
  }
  auto writer = std::make_unique<Connection>();
  writer->db = db;
  std::unique_ptr<Database> database(new Database(path, std::move(writer), maxReaders));
  sqlite3_busy_handler(db, &Database::writerBusy, database.get());
  try {
    // WAL keeps readers and the writer apart and survives a crash with the last commit.
    auto mode = database->queryOne("PRAGMA journal_mode=WAL");
    if (!mode || mode->text(0) != "wal") {
      if (error) *error = path + ": write-ahead logging is not available";
      return nullptr;
    }
    database->exec("PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA journal_size_limit=" +
                   std::to_string(kLogBytesKept) + ";");
  } catch (const DatabaseError& e) {
    if (error) *error = path + ": " + e.what();
    return nullptr;
  }
  database->startCheckpoints();
  return database;
}

// SQLite's own busy timeout, told apart so that a wait is counted: short sleeps at first, then
// longer ones, giving up after five seconds in all.
int Database::writerBusy(void* self, int tries) {
  static constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  static constexpr int kSteps = static_cast<int>(sizeof kDelaysMs / sizeof kDelaysMs[0]);
  static constexpr int kTimeoutMs = 5000;
  if (tries == 0) static_cast<Database*>(self)->writerWaits_.fetch_add(1);
  int waited = 0;
  for (int i = 0; i < std::min(tries, kSteps); ++i) waited += kDelaysMs[i];
  if (tries >= kSteps) waited += (tries - kSteps) * kDelaysMs[kSteps - 1];
  if (waited >= kTimeoutMs) return 0;
  const int delay = std::min(kDelaysMs[std::min(tries, kSteps - 1)], kTimeoutMs - waited);
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  return 1;
}

void Database::startCheckpoints() {
  if (maxReaders_ == 0) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;  // the writer's commits checkpoint as SQLite does by default
  }
  checkpointer_ = std::make_unique<Connection>();
  checkpointer_->db = db;
  // A connection learns the file is in WAL mode from its first read; until then it cannot checkpoint.
  sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
  // The writer no longer checkpoints at a commit; this thread does, beside it.
  sqlite3_exec(writer_->db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
  checkpoints_ = std::thread([this] {
    std::unique_lock lock(checkpointsMutex_);
    while (!checkpointsStop_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
      lock.unlock();
      // Copies what no reader still needs; never waits for the writer or a reader.
      sqlite3_wal_checkpoint_v2(checkpointer_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  });
}

Database::~Database() {
  if (checkpoints_.joinable()) {
    {
      std::lock_guard lock(checkpointsMutex_);
      stopping_ = true;
    }
    checkpointsStop_.notify_all();
    checkpoints_.join();
  }
}

bool Database::readingHere() const { return tReadingDatabase == this && tReadingConnection; }

Database::Connection& Database::connection() const {
  return tReadingDatabase == this && tReadingConnection ? *tReadingConnection : *writer_;
}

void Database::fail(const Connection& c, const std::string& what) const {
  throw DatabaseError(what + ": " + sqlite3_errmsg(c.db));
}

std::size_t Database::cachedStatementCount() const { return connection().statements.size(); }

void Database::exec(const std::string& sql) {
  Connection& c = connection();
  if (c.readOnly) throw NeedsWriter("statements run by text are for the writer");
  char* message = nullptr;
  if (sqlite3_exec(c.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw DatabaseError("statement failed: " + text);
  }
}

namespace {

void requireReadOnly(const Database::Connection& c, sqlite3_stmt* statement) {
  if (c.readOnly && !sqlite3_stmt_readonly(statement)) throw Database::NeedsWriter("a write while reading");
}

}  // namespace

std::int64_t Database::run(const std::string& sql, const std::vector<SqlValue>& params) {
  Connection& c = connection();
  Statement statement(c, sql);
  if (!statement.get()) fail(c, "prepare");
  requireReadOnly(c, statement.get());
  if (!bindAll(statement.get(), params)) fail(c, "bind");
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(c, "step");
  return sqlite3_changes(c.db);
}

std::vector<SqlRow> Database::query(const std::string& sql, const std::vector<SqlValue>& params) {
  Connection& c = connection();
  Statement statement(c, sql);
  if (!statement.get()) fail(c, "prepare");
  requireReadOnly(c, statement.get());
  if (!bindAll(statement.get(), params)) fail(c, "bind");
  std::vector<SqlRow> rows;
  const int columns = sqlite3_column_count(statement.get());
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    SqlRow row;
    row.cells.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.cells.push_back(cell(statement.get(), i));
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) fail(c, "step");
  return rows;
}

std::optional<SqlRow> Database::queryOne(const std::string& sql, const std::vector<SqlValue>& params) {
  auto rows = query(sql, params);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::int64_t Database::queryInteger(const std::string& sql, const std::vector<SqlValue>& params) {
  auto row = queryOne(sql, params);
  return row ? row->integer(0) : 0;
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(connection().db); }

int Database::userVersion() { return static_cast<int>(queryInteger("PRAGMA user_version")); }

void Database::setUserVersion(int version) {
  // PRAGMA takes no bound parameters; the version is a number of ours, never input.
  exec("PRAGMA user_version=" + std::to_string(version));
}

Database::Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Database::Transaction::~Transaction() {
  if (!open_) return;
  try {
    db_.exec("ROLLBACK");
  } catch (const DatabaseError&) {
    // A failed statement may already have ended the transaction.
  }
}

void Database::Transaction::commit() {
  db_.exec("COMMIT");
  open_ = false;
}

std::unique_ptr<Database::Connection> Database::takeReader() {
  {
    std::lock_guard lock(readersMutex_);
    if (!idleReaders_.empty()) {
      auto reader = std::move(idleReaders_.back());
      idleReaders_.pop_back();
      return reader;
    }
    if (readersOpen_ >= maxReaders_) return nullptr;
    ++readersOpen_;
  }
  auto reader = std::make_unique<Connection>();
  reader->readOnly = true;
  // One thread at a time uses a reader, so it needs no locking of its own.
  if (sqlite3_open_v2(path_.c_str(), &reader->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::lock_guard lock(readersMutex_);
    --readersOpen_;
    return nullptr;
  }
  sqlite3_busy_timeout(reader->db, 5000);
  return reader;
}

void Database::giveBackReader(std::unique_ptr<Connection> reader) {
  std::lock_guard lock(readersMutex_);
  idleReaders_.push_back(std::move(reader));
}

Database::Reading::Reading(Database& db) : db_(db) {
  if (tReadingConnection) return;  // already reading on this thread: that snapshot goes on
  connection_ = db_.takeReader();
  if (!connection_) return;
  // One snapshot for the whole scope: it starts with the first statement.
  if (sqlite3_exec(connection_->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    db_.giveBackReader(std::move(connection_));
    return;
  }
  tReadingDatabase = &db_;
  tReadingConnection = connection_.get();
}

Database::Reading::~Reading() {
  if (!connection_) return;
  tReadingDatabase = nullptr;
  tReadingConnection = nullptr;
  // Ends the read transaction (a failed statement may already have ended it).
  sqlite3_exec(connection_->db, "ROLLBACK", nullptr, nullptr, nullptr);
  db_.giveBackReader(std::move(connection_));
}

}  // namespace kwlserver
