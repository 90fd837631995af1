/*
 * Stores texts and answer marks in two SQLite tables and enforces the bounds as it writes, with no
 * timer: keep() and takeAnswerTurn() each clear expired rows before they decide anything. The
 * public methods take the mutex and the private helpers rely on it being held, since it is not
 * recursive. Until open() succeeds, db_ is null and the other public methods report failure or
 * nothing stored.
 */
#include "server/xmpp/ServiceDeskStore.h"

#include <sys/stat.h>

namespace chat {

namespace {

// A prepared statement finalized at the end of its scope. If preparing fails, s stays null and
// step() returns SQLITE_ERROR, so callers need check only the step's result. Parameters are
// numbered from 1, columns from 0.
struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
  void text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
  void number(int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
  int step() { return s ? sqlite3_step(s) : SQLITE_ERROR; }
};

// The text is fetched before its byte count, as SQLite may convert the value on the first call.
// The count keeps text after an embedded zero byte; NULL becomes an empty string.
std::string column(sqlite3_stmt* s, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

}  // namespace

ServiceDeskStore::~ServiceDeskStore() {
  if (db_) sqlite3_close(db_);
}

bool ServiceDeskStore::open(const std::string& path, std::string* error) {
  std::lock_guard lock(mutex_);
  if (db_) return true;
  // With this mask a new file is never readable by others, not even before the chmod below, which
  // covers a file that already existed with a wider mode.
  const mode_t old = umask(077);
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                                 nullptr);
  umask(old);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails; it carries the message and still
    // has to be closed, in that order.
    if (error) *error = "chat: cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  chmod(path.c_str(), 0600);
  // Waits up to 2 seconds for a lock another connection holds, such as a second program using the
  // file, before a statement fails as busy.
  sqlite3_busy_timeout(db_, 2000);
  // The chain stops at the first failure, so sqlite3_errmsg below describes that step. WAL lets
  // others read the file while a text is being written.
  const bool made = exec("PRAGMA journal_mode=WAL") &&
                    exec("CREATE TABLE IF NOT EXISTS texts(id INTEGER PRIMARY KEY, sender TEXT NOT NULL, "
                         "message_id TEXT NOT NULL, body TEXT NOT NULL, received_at INTEGER NOT NULL, "
                         "UNIQUE(sender, message_id))") &&
                    exec("CREATE INDEX IF NOT EXISTS texts_by_time ON texts(received_at, id)") &&
                    exec("CREATE TABLE IF NOT EXISTS answered(sender TEXT PRIMARY KEY, at INTEGER NOT NULL)");
  if (!made) {
    if (error) *error = "chat: cannot make the tables of " + path + ": " + sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

bool ServiceDeskStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// An empty `bind` is not bound at all, which suits statements without a parameter.
std::int64_t ServiceDeskStore::single(const char* sql, const std::string& bind) const {
  Statement q(db_, sql);
  if (!bind.empty()) q.text(1, bind);
  return q.step() == SQLITE_ROW ? sqlite3_column_int64(q.s, 0) : -1;
}

// Call with the mutex held. With the default 30 days, rows older than 2,592,000,000 ms go; one
// exactly that old stays, as the comparison is strict.
void ServiceDeskStore::expire(std::int64_t nowMs) {
  Statement texts(db_, "DELETE FROM texts WHERE received_at < ?");
  texts.number(1, nowMs - std::chrono::duration_cast<std::chrono::milliseconds>(bounds_.kept).count());
  texts.step();
  Statement answered(db_, "DELETE FROM answered WHERE at < ?");
  answered.number(1, nowMs - std::chrono::duration_cast<std::chrono::milliseconds>(bounds_.answerEvery).count());
  answered.step();
}

// The order decides the result: expired texts leave first so they don't fill a share, and a resend
// is recognised before the share is checked, so a full sender repeating a stored text gets
// AlreadyKept, not SenderFull.
ServiceDeskStore::Kept ServiceDeskStore::keep(const std::string& sender, const std::string& messageId,
                                              const std::string& body, std::int64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (!db_) return Kept::Failed;
  expire(nowMs);
  {
    Statement q(db_, "SELECT COUNT(*) FROM texts WHERE sender = ?1 AND message_id = ?2");
    q.text(1, sender);
    q.text(2, messageId);
    if (q.step() == SQLITE_ROW && sqlite3_column_int64(q.s, 0) > 0) return Kept::AlreadyKept;
  }
  // With a share of 100, a sender with 99 texts gets one more in; with 100 they are refused.
  if (single("SELECT COUNT(*) FROM texts WHERE sender = ?", sender) >= bounds_.perSender) return Kept::SenderFull;
  Statement insert(db_, "INSERT INTO texts(sender, message_id, body, received_at) VALUES (?1, ?2, ?3, ?4)");
  insert.text(1, sender);
  insert.text(2, messageId);
  insert.text(3, body);
  insert.number(4, nowMs);
  if (insert.step() != SQLITE_DONE) return Kept::Failed;
  const std::int64_t total = single("SELECT COUNT(*) FROM texts");
  // At 20,001 texts against a bound of 20,000 one row goes: the earliest received, whoever sent
  // it, with the lower id first on a tie.
  if (total > bounds_.total) {
    Statement trim(db_, "DELETE FROM texts WHERE id IN (SELECT id FROM texts ORDER BY received_at, id LIMIT ?)");
    trim.number(1, total - bounds_.total);
    trim.step();
  }
  return Kept::Kept;
}

// The sender is the table's key, so the insert changes one row only when no mark is left, and that
// change is the "yes". Testing and marking are thus one step. An ignored insert leaves the old
// time in place, so the period runs from the last granted turn and further texts don't extend it.
bool ServiceDeskStore::takeAnswerTurn(const std::string& sender, std::int64_t nowMs) {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  expire(nowMs);
  Statement insert(db_, "INSERT OR IGNORE INTO answered(sender, at) VALUES (?1, ?2)");
  insert.text(1, sender);
  insert.number(2, nowMs);
  return insert.step() == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

// Reads without expiring, so a text past its age can still appear until the next write clears it;
// count() does likewise. SQLite takes a negative limit as no limit.
std::vector<ServiceDeskStore::Text> ServiceDeskStore::newest(int limit) const {
  std::lock_guard lock(mutex_);
  std::vector<Text> out;
  if (!db_) return out;
  Statement q(db_, "SELECT sender, message_id, body, received_at FROM texts ORDER BY received_at DESC, id DESC LIMIT ?");
  q.number(1, limit);
  while (q.step() == SQLITE_ROW) out.push_back({column(q.s, 0), column(q.s, 1), column(q.s, 2), sqlite3_column_int64(q.s, 3)});
  return out;
}

int ServiceDeskStore::count(const std::string& sender) const {
  std::lock_guard lock(mutex_);
  if (!db_) return 0;
  return static_cast<int>(sender.empty() ? single("SELECT COUNT(*) FROM texts")
                                         : single("SELECT COUNT(*) FROM texts WHERE sender = ?", sender));
}

}  // namespace chat
