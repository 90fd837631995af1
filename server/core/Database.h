#pragma once
// The server's SQLite database: write-ahead logging, foreign keys, statements with bound
// parameters only, rows as values, and the schema version (PRAGMA user_version).
// A fault of the database (disk full, a damaged file) throws DatabaseError; the API router
// turns it into an error reply and rolls the operation back.
//
// Writing: one connection writes. Callers hold mutex() for a whole operation, so one such
// operation runs at a time; any thread while holding it.
// Reading: a thread may instead open a Reading scope: until it ends, every statement of
// this object on that thread runs on a read-only connection of its own, inside one read
// transaction (a snapshot of the last commit), without holding mutex(). Readings run side
// by side with each other and with the writer. A statement that would write throws
// NeedsWriter there and changes nothing; the caller then does the whole operation again
// on the writer.
//
// The write-ahead log is copied back into the file (checkpointed, with its flush to the disk)
// by a thread of the database's own, about once a second, never by the writer at a commit:
// a slow disk delays no operation holding mutex().
//
// Each connection keeps its prepared statements by SQL text (reset and unbound on reuse,
// finalized when the database closes).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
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
  // Thrown inside a Reading by a statement that would change the database.
  class NeedsWriter : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // What the write-ahead log's file keeps on the disk once its pages are copied back: a burst of
  // writes grows it, and the next write after the copy cuts it back to this.
  static constexpr std::uint64_t kLogBytesKept = 16u << 20;

  // Opens (creating) the file; nullptr and `error` naming the path when that fails.
  // Up to `maxReaders` read-only connections are opened as Readings need them.
  static std::unique_ptr<Database> open(const std::string& path, std::string* error, std::size_t maxReaders = 32);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::mutex& mutex() { return mutex_; }
  // Whether this thread's statements go to a Reading's snapshot now.
  bool readingHere() const;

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

  // Statements prepared so far on the connection this thread uses now (for tests).
  std::size_t cachedStatementCount() const;
  // How many times the writer found the file locked by another connection and began to wait
  // for it (each wait counts once, however many tries it takes). Any thread.
  std::uint64_t writerWaits() const { return writerWaits_.load(); }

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

  struct Connection;

  // This thread reads from a snapshot on a read-only connection while the scope lasts.
  // active() is false when no reader could be had (every one in use, or a database that
  // cannot be shared); statements then go to the writer as usual, under mutex().
  class Reading {
   public:
    explicit Reading(Database& db);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    bool active() const { return connection_ != nullptr; }

   private:
    Database& db_;
    std::unique_ptr<Connection> connection_;
  };

 private:
  Database(std::string path, std::unique_ptr<Connection> writer, std::size_t maxReaders);
  static int writerBusy(void* self, int tries);
  Connection& connection() const;
  [[noreturn]] void fail(const Connection& c, const std::string& what) const;
  std::unique_ptr<Connection> takeReader();
  void giveBackReader(std::unique_ptr<Connection> reader);

  std::string path_;
  std::unique_ptr<Connection> writer_;
  std::mutex mutex_;
  std::mutex readersMutex_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
  std::size_t readersOpen_ = 0;
  std::size_t maxReaders_;
  std::atomic<std::uint64_t> writerWaits_{0};
  // The checkpoints' own connection and thread (none for a database that cannot be shared).
  void startCheckpoints();
  std::unique_ptr<Connection> checkpointer_;
  std::thread checkpoints_;
  std::mutex checkpointsMutex_;
  std::condition_variable checkpointsStop_;
  bool stopping_ = false;
};

}  // namespace kwlserver
