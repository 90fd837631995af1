/*
 * Keeps a user's messaging state in an SQLite database and passes incoming events to delegates.
 * initialize comes first: it opens and migrates the database and loads the one session row into
 * fields, which later calls change and write back whole. login sets the user name that the tables
 * use as owner, so several users can share one database. Events enter through deliverEvent, which
 * filters and stores messages before delegates are told on the main queue. One mutex guards the
 * fields and the database; storeSession, storeMessages, storeArchiveMark and requireLoggedIn
 * expect it held, while notify takes it itself.
 */
#include "platform/services/LocalImClient.h"

#include "platform/foundation/Json.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/services/SqliteDatabase.h"

namespace services {

using foundation::Value;

namespace {
constexpr const char* kComponent = "LocalImClient";

// The enum's number becomes the error's code under one fixed domain, so a caller can tell failures
// apart without reading the text.
foundation::Error imError(ImErrorCode code, std::string message) {
  return foundation::Error{"services.im", static_cast<int>(code), std::move(message)};
}

// Version 0 -> 1. Each later version appends its own step.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE session (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  username TEXT,
  auto_login INTEGER NOT NULL DEFAULT 0,
  device_token TEXT,
  push_nickname TEXT
);
CREATE TABLE conversations (
  owner TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  chat_type INTEGER NOT NULL DEFAULT 0,
  ext TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY (owner, conversation_id)
);
CREATE TABLE messages (
  owner TEXT NOT NULL,
  message_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  chat_type INTEGER NOT NULL DEFAULT 0,
  from_user TEXT NOT NULL,
  to_user TEXT NOT NULL,
  body_type INTEGER NOT NULL,
  body TEXT NOT NULL,
  ext TEXT NOT NULL DEFAULT '{}',
  timestamp_ms INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 2,
  is_read INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, message_id)
);
CREATE INDEX messages_by_conversation ON messages (owner, conversation_id, timestamp_ms);
CREATE TABLE blocked_users (
  owner TEXT NOT NULL,
  username TEXT NOT NULL,
  direction INTEGER NOT NULL,
  PRIMARY KEY (owner, username)
);
INSERT INTO session (id, auto_login) VALUES (1, 0);
)sql";
// Version 1 -> 2: whether the messaging server itself sent a message (set by the transport),
// so a notice or link read back from the store is trusted as it was on arrival.
// The pushes' no-disturb window goes with the push options.
constexpr const char* kSchemaV2 =
    "ALTER TABLE messages ADD COLUMN from_server INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE session ADD COLUMN no_disturb_start INTEGER;"
    "ALTER TABLE session ADD COLUMN no_disturb_end INTEGER;";
// Version 2 -> 3: the groups whose pushes the user ignores.
constexpr const char* kSchemaV3 =
    "CREATE TABLE ignored_group_pushes (owner TEXT NOT NULL, group_id TEXT NOT NULL, PRIMARY KEY (owner, group_id));";
// Version 3 -> 4: a message is told apart by its conversation, its sender and its id
// together, so one sender's ids cannot stand in for another's; and a conversation deleted
// on this device keeps the time of its deletion, so what came before is not taken again.
constexpr const char* kSchemaV4 = R"sql(
CREATE TABLE messages_v4 (
  owner TEXT NOT NULL,
  message_id TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  chat_type INTEGER NOT NULL DEFAULT 0,
  from_user TEXT NOT NULL,
  to_user TEXT NOT NULL,
  body_type INTEGER NOT NULL,
  body TEXT NOT NULL,
  ext TEXT NOT NULL DEFAULT '{}',
  timestamp_ms INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 2,
  is_read INTEGER NOT NULL DEFAULT 0,
  from_server INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (owner, conversation_id, from_user, message_id)
);
INSERT INTO messages_v4 SELECT owner, message_id, conversation_id, chat_type, from_user, to_user, body_type, body, ext,
  timestamp_ms, status, is_read, from_server FROM messages ORDER BY rowid;
DROP TABLE messages;
ALTER TABLE messages_v4 RENAME TO messages;
CREATE INDEX messages_by_conversation ON messages (owner, conversation_id, timestamp_ms);
CREATE INDEX messages_by_id ON messages (owner, message_id);
CREATE TABLE IF NOT EXISTS deleted_conversations (
  owner TEXT NOT NULL,
  conversation_id TEXT NOT NULL,
  deleted_ms INTEGER NOT NULL,
  PRIMARY KEY (owner, conversation_id)
);
)sql";

// Version 4 -> 5: where catching up with an archive (a room's, or the user's own) starts:
// the archive's id of the newest message received from it, kept or not.
constexpr const char* kSchemaV5 =
    "CREATE TABLE IF NOT EXISTS archive_marks (owner TEXT NOT NULL, archive TEXT NOT NULL, archive_id TEXT NOT NULL, "
    "PRIMARY KEY (owner, archive));";

// Wall-clock milliseconds, because deletion times made from it are compared with the timestamps of
// messages. A steady clock would not do: its values have no meaning outside the running system.
std::int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What a user writing straight to this user (not through the messaging server) cannot
// vouch for: the relation between the two and a gift's card. Only the server's relay
// carries them.
void dropUnvouched(ImMessage& m) {
  if (!m.ext.is_object()) return;
  // Only these two keys go; the rest of the "to" object stays. Erasing a key that is absent does
  // nothing.
  if (auto to = m.ext.find("to"); to != m.ext.end() && to->is_object()) {
    to->erase("is_following");
    to->erase("is_followed_by");
  }
  // The message is kept but downgraded: a sponsor_conversation becomes a text_conversation and
  // loses its kwl_extra. With another show_type, kwl_extra stays as it came.
  if (auto show = m.ext.find("show_type"); show != m.ext.end() && *show == "sponsor_conversation") {
    *show = "text_conversation";
    m.ext.erase("kwl_extra");
  }
}
}  // namespace

// Opens nothing yet; the path is only kept for initialize. Accounts are taken over only when they
// form a JSON object, and login checks passwords against them only when there is at least one
// entry.
LocalImClient::LocalImClient(std::string databasePath, const Value& configuration) : path_(std::move(databasePath)) {
  if (const Value* accounts = foundation::find(configuration, "accounts"); accounts && accounts->is_object()) {
    accounts_ = *accounts;
  }
}

LocalImClient::~LocalImClient() = default;

std::string LocalImClient::defaultDatabasePath() {
  return foundation::joinPath(foundation::DataRoot::shared().root(), "Library/Messaging/im.sqlite");
}

// Brings the database up to date in steps chosen by the version read once at the start. A file at
// version 2 skips the first two blocks, runs the other three and ends at 5; a new file runs all
// five. A new step goes after the last one, and kSchemaVersion has to rise with it, or the next
// start would refuse the file as too new. The caller holds mutex_ and has set db_.
foundation::Status LocalImClient::migrate() {
  int version = db_->userVersion();
  // A newer layout is unknown to these steps, so the file is refused before anything is written to
  // it.
  if (version > kSchemaVersion) {
    return imError(ImErrorCode::Database, "messaging database " + path_ + " is of a newer version (" +
                                              std::to_string(version) + ")");
  }
  if (version < 1) {
    // The tables and the new version number commit together, since SQLite rolls user_version back
    // with the rest. After a failure the file still stands at its last complete version, and a
    // later initialize goes on from there.
    if (auto s = db_->exec(std::string("BEGIN IMMEDIATE;") + kSchemaV1 + "PRAGMA user_version = 1; COMMIT;"); !s) {
      (void)db_->exec("ROLLBACK");
      return s;
    }
  }
  if (version < 2) {
    // Messages already stored get from_server 0, so they read back as not sent by the server.
    if (auto s = db_->exec(std::string("BEGIN IMMEDIATE;") + kSchemaV2 + "PRAGMA user_version = 2; COMMIT;"); !s) {
      (void)db_->exec("ROLLBACK");
      return s;
    }
  }
  if (version < 3) {
    if (auto s = db_->exec(std::string("BEGIN IMMEDIATE;") + kSchemaV3 + "PRAGMA user_version = 3; COMMIT;"); !s) {
      (void)db_->exec("ROLLBACK");
      return s;
    }
  }
  if (version < 4) {
    // SQLite cannot change a primary key in place, so the rows are copied to a new table that then
    // takes the old name. Copying in rowid order keeps the order of arrival, which breaks ties
    // between equal timestamps when messages are read. The index on conversations can reuse its
    // name only because dropping the old table removed the old index.
    if (auto s = db_->exec(std::string("BEGIN IMMEDIATE;") + kSchemaV4 + "PRAGMA user_version = 4; COMMIT;"); !s) {
      (void)db_->exec("ROLLBACK");
      return s;
    }
  }
  if (version < 5) {
    if (auto s = db_->exec(std::string("BEGIN IMMEDIATE;") + kSchemaV5 + "PRAGMA user_version = 5; COMMIT;"); !s) {
      (void)db_->exec("ROLLBACK");
      return s;
    }
  }
  return {};
}

// May be called again: an open database is kept, the options are replaced and the session is read
// anew from its row.
foundation::Status LocalImClient::initialize(const ImOptions& options) {
  bool autoLoggedIn = false;
  {
    // The lock covers only this block, because notify below locks mutex_ itself.
    std::lock_guard lock(mutex_);
    if (options.appKey.empty()) return imError(ImErrorCode::InvalidAppKey, "the messaging app key is empty");
    if (!db_) {
      auto opened = SqliteDatabase::open(path_);
      if (!opened) return opened.error();
      db_ = std::move(opened.value());
      if (auto s = migrate(); !s) {
        // A non-null db_ is what the other methods take as started, so a database whose migration
        // failed must not stay in it. The next initialize then opens and migrates again.
        db_.reset();
        return s;
      }
    }
    options_ = options;
    auto rows = db_->query(
        "SELECT username, auto_login, device_token, push_nickname, no_disturb_start, no_disturb_end FROM session "
        "WHERE id = 1");
    if (!rows) return rows.error();
    if (!rows->empty()) {
      const SqlRow& row = rows->front();
      autoLogin_ = SqliteDatabase::integer(row[1]) != 0;
      deviceToken_ = SqliteDatabase::text(row[2]).value_or("");
      pushNickname_ = SqliteDatabase::text(row[3]).value_or("");
      noDisturb_.reset();
      // The window exists only when both hours are stored; if either column is NULL there is none.
      if (!std::holds_alternative<std::monostate>(row[4]) && !std::holds_alternative<std::monostate>(row[5])) {
        noDisturb_ = ImNoDisturbWindow{static_cast<int>(SqliteDatabase::integer(row[4])),
                                       static_cast<int>(SqliteDatabase::integer(row[5]))};
      }
      std::string stored = SqliteDatabase::text(row[0]).value_or("");
      // A stored name counts only with auto-login on. With a name in the row and auto_login 0,
      // username_ stays empty and the user has to sign in again.
      username_ = autoLogin_ ? stored : std::string();
      autoLoggedIn = !username_.empty();
    }
  }
  if (autoLoggedIn) {
    // notify copies the list of delegates when it is called, so a delegate must be added before
    // initialize to hear of this.
    notify([](ImClientDelegate& d) { d.imClientAutoLoginDidComplete(std::nullopt); });
  }
  return {};
}

bool LocalImClient::isInitialized() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

// Writes all the session fields at once, so a caller changes its field first and then calls this.
// Empty strings and a missing window become NULL, which initialize reads back as empty or none. A
// plain UPDATE is enough because the first schema step inserts the row with id 1. The caller holds
// mutex_ and has checked that db_ is open.
foundation::Status LocalImClient::storeSession() {
  return db_->run(
      "UPDATE session SET username = ?, auto_login = ?, device_token = ?, push_nickname = ?, no_disturb_start = ?, "
      "no_disturb_end = ? WHERE id = 1",
      {username_.empty() ? SqlValue{} : SqlValue{username_}, SqlValue{std::int64_t{autoLogin_ ? 1 : 0}},
       deviceToken_.empty() ? SqlValue{} : SqlValue{deviceToken_},
       pushNickname_.empty() ? SqlValue{} : SqlValue{pushNickname_},
       noDisturb_ ? SqlValue{std::int64_t{noDisturb_->startHour}} : SqlValue{},
       noDisturb_ ? SqlValue{std::int64_t{noDisturb_->endHour}} : SqlValue{}});
}

// Takes no lock, so it can be called by methods that already hold mutex_. Success means both that
// db_ can be used and that username_ can serve as the owner in a query. The database is checked
// first, so a client not yet started reports NotInitialized rather than NotLoggedIn.
foundation::Status LocalImClient::requireLoggedIn() const {
  if (!db_) return imError(ImErrorCode::NotInitialized, "the messaging client is not started");
  if (username_.empty()) return imError(ImErrorCode::NotLoggedIn, "not signed in to messaging");
  return {};
}

foundation::Status LocalImClient::login(const std::string& username, const std::string& password) {
  std::lock_guard lock(mutex_);
  if (!db_) return imError(ImErrorCode::NotInitialized, "the messaging client is not started");
  if (username.empty() || password.empty()) {
    return imError(ImErrorCode::InvalidCredentials, "messaging user name or password is empty");
  }
  if (!username_.empty()) {
    // Signing in again as the same user succeeds here without a write; a different user needs a
    // logout first.
    if (username_ == username) return {};
    return imError(ImErrorCode::AlreadyLoggedIn, "another messaging user is signed in");
  }
  // With no accounts configured, the check is skipped and a non-empty name and password are
  // enough.
  if (accounts_.is_object() && !accounts_.empty()) {
    // The user name is one key, not a dotted path.
    const Value* entry = nullptr;
    if (auto it = accounts_.find(username); it != accounts_.end()) entry = &*it;
    // An entry that is not a string counts as no entry, so an unknown name and a wrong password
    // end in the same error.
    auto expected = entry && entry->is_string() ? std::optional<std::string>(entry->get<std::string>()) : std::nullopt;
    if (!expected || *expected != password) {
      foundation::logInfo(kComponent, "sign-in refused for a messaging user");
      return imError(ImErrorCode::AuthenticationFailed, "wrong messaging user name or password");
    }
  }
  std::string previous = username_;
  username_ = username;
  // Set before storeSession, so that the row holds the name and the flag together and the next
  // initialize restores the user.
  autoLogin_ = true;
  if (auto s = storeSession(); !s) {
    username_ = previous;
    return s;
  }
  return {};
}

// Succeeds without a signed-in user too, as long as the client is started. The user's messages,
// conversations and block list stay in the database under the owner's name and are there again at
// the next sign-in.
foundation::Status LocalImClient::logout(ImDeviceTokenUnbinding unbinding) {
  std::lock_guard lock(mutex_);
  if (!db_) return imError(ImErrorCode::NotInitialized, "the messaging client is not started");
  username_.clear();
  autoLogin_ = false;
  // Without Unbind the token stays in the session row and remains bound for whoever signs in next.
  if (unbinding == ImDeviceTokenUnbinding::Unbind) deviceToken_.clear();
  return storeSession();
}

bool LocalImClient::isLoggedIn() const {
  std::lock_guard lock(mutex_);
  return !username_.empty();
}

std::optional<std::string> LocalImClient::currentUsername() const {
  std::lock_guard lock(mutex_);
  if (username_.empty()) return std::nullopt;
  return username_;
}

bool LocalImClient::isAutoLogin() const {
  std::lock_guard lock(mutex_);
  return autoLogin_;
}

// Before initialize the value lives only in memory, and loading the session row replaces it.
// Turning it off does not sign the user out now; it makes the next initialize ignore the stored
// name.
void LocalImClient::setAutoLogin(bool autoLogin) {
  std::lock_guard lock(mutex_);
  autoLogin_ = autoLogin;
  if (db_) {
    // There is no status to return, so a failed write is only logged.
    if (auto s = storeSession(); !s) foundation::logWarning(kComponent, s.error().message);
  }
}

// Needs a started client but no signed-in user, since the token belongs to the session row and not
// to an owner.
foundation::Status LocalImClient::bindDeviceToken(const std::string& deviceToken) {
  std::lock_guard lock(mutex_);
  if (!db_) return imError(ImErrorCode::NotInitialized, "the messaging client is not started");
  if (deviceToken.empty()) return imError(ImErrorCode::InvalidArgument, "empty device token");
  std::string previous = deviceToken_;
  deviceToken_ = deviceToken;
  // On a failed write the old token is put back, so that memory and the stored row keep saying the
  // same.
  if (auto s = storeSession(); !s) {
    deviceToken_ = previous;
    return s;
  }
  return {};
}

std::optional<std::string> LocalImClient::boundDeviceToken() const {
  std::lock_guard lock(mutex_);
  if (deviceToken_.empty()) return std::nullopt;
  return deviceToken_;
}

// Counts over all conversations of the signed-in user. Messages the user wrote are left out
// whatever their is_read says. The result is also 0 before start, without a user and after a
// failed query, so 0 alone does not prove that everything is read.
int LocalImClient::unreadMessagesCount() const {
  std::lock_guard lock(mutex_);
  if (!db_ || username_.empty()) return 0;
  auto rows = db_->query("SELECT COUNT(*) FROM messages WHERE owner = ? AND is_read = 0 AND from_user <> ?",
                         {username_, username_});
  if (!rows || rows->empty()) {
    if (!rows) foundation::logWarning(kComponent, rows.error().message);
    return 0;
  }
  return static_cast<int>(SqliteDatabase::integer(rows->front().front()));
}

std::optional<std::string> LocalImClient::pushNickname() const {
  std::lock_guard lock(mutex_);
  if (pushNickname_.empty()) return std::nullopt;
  return pushNickname_;
}

// An empty nickname is accepted and clears the stored one: it is written as NULL, and pushNickname
// then returns nullopt.
foundation::Status LocalImClient::setPushNickname(const std::string& nickname) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  std::string previous = pushNickname_;
  pushNickname_ = nickname;
  if (auto s = storeSession(); !s) {
    pushNickname_ = previous;
    return s;
  }
  return {};
}

std::optional<ImNoDisturbWindow> LocalImClient::pushNoDisturb() const {
  std::lock_guard lock(mutex_);
  return noDisturb_;
}

foundation::Status LocalImClient::setPushNoDisturb(std::optional<ImNoDisturbWindow> window) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  // Each hour is checked by itself and their order is not, so a window over midnight such as 22 to
  // 7 passes, while 24 is refused. Passing nullopt skips the check and removes the window.
  if (window && (window->startHour < 0 || window->startHour > 23 || window->endHour < 0 || window->endHour > 23)) {
    return imError(ImErrorCode::InvalidArgument, "no-disturb hours must lie in 0-23");
  }
  const auto previous = noDisturb_;
  noDisturb_ = window;
  if (auto s = storeSession(); !s) {
    noDisturb_ = previous;
    return s;
  }
  return {};
}

// Fetches nothing, as initialize has already loaded the options into memory; the result only tells
// whether a user is signed in.
foundation::Status LocalImClient::updatePushOptions() {
  std::lock_guard lock(mutex_);
  return requireLoggedIn();
}

foundation::Status LocalImClient::ignoreGroupPush(const std::string& groupId, bool ignore) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  if (groupId.empty()) return imError(ImErrorCode::InvalidArgument, "no group");
  // Both branches can be repeated: OR IGNORE accepts a group that is already listed, and deleting
  // a missing row is no error in SQLite.
  if (ignore) {
    return db_->run("INSERT OR IGNORE INTO ignored_group_pushes (owner, group_id) VALUES (?, ?)", {username_, groupId});
  }
  return db_->run("DELETE FROM ignored_group_pushes WHERE owner = ? AND group_id = ?", {username_, groupId});
}

bool LocalImClient::isGroupPushIgnored(const std::string& groupId) const {
  std::lock_guard lock(mutex_);
  if (!db_ || username_.empty()) return false;
  auto rows = db_->query("SELECT 1 FROM ignored_group_pushes WHERE owner = ? AND group_id = ?", {username_, groupId});
  // A failed query counts as not ignored, the same answer as without a signed-in user.
  return rows && !rows->empty();
}

foundation::Status LocalImClient::addUserToBlockList(const std::string& username, ImBlockDirection direction) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  // The user's own name is refused, and so is Unknown, which therefore does not reach the table
  // through this method.
  if (username.empty() || username == username_ || direction == ImBlockDirection::Unknown) {
    return imError(ImErrorCode::InvalidArgument, "cannot block this user");
  }
  // Owner and username form the key, so blocking a user again with another direction replaces the
  // row; a user has one direction at a time.
  return db_->run("INSERT OR REPLACE INTO blocked_users (owner, username, direction) VALUES (?, ?, ?)",
                  {username_, username, SqlValue{std::int64_t{static_cast<int>(direction)}}});
}

foundation::Status LocalImClient::removeUserFromBlockList(const std::string& username) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  return db_->run("DELETE FROM blocked_users WHERE owner = ? AND username = ?", {username_, username});
}

// Gives the names without their directions, in SQLite's default byte order, so upper case sorts
// before lower case. The list is also empty without a signed-in user or when the query fails.
std::vector<std::string> LocalImClient::blockList() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  if (!db_ || username_.empty()) return out;
  auto rows = db_->query("SELECT username FROM blocked_users WHERE owner = ? ORDER BY username", {username_});
  if (!rows) return out;
  for (const auto& row : *rows) out.push_back(SqliteDatabase::text(row[0]).value_or(""));
  return out;
}

// The client holds delegates weakly and does not keep them alive. Duplicates are not looked for: a
// delegate added twice is called twice.
void LocalImClient::addDelegate(std::weak_ptr<ImClientDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegates_.push_back(std::move(delegate));
}

void LocalImClient::removeDelegate(const ImClientDelegate* delegate) {
  std::lock_guard lock(mutex_);
  // Entries whose delegate is already gone are swept out in the same pass, and all entries of a
  // delegate added more than once go together.
  std::erase_if(delegates_, [delegate](const std::weak_ptr<ImClientDelegate>& w) {
    auto d = w.lock();
    return !d || d.get() == delegate;
  });
}

// Call it without holding mutex_, which it takes to copy the list. The calls run later on the main
// queue with no lock held by this client, so a delegate may call back into it.
void LocalImClient::notify(std::function<void(ImClientDelegate&)> call) {
  std::vector<std::weak_ptr<ImClientDelegate>> delegates;
  {
    std::lock_guard lock(mutex_);
    delegates = delegates_;
  }
  foundation::mainQueue().async([delegates = std::move(delegates), call = std::move(call)] {
    for (const auto& w : delegates) {
      // A delegate destroyed in the meantime is skipped, and the locked pointer keeps a living one
      // alive during its call. One removed after the copy was made can still get this call.
      if (auto d = w.lock()) call(*d);
    }
  });
}

// The mark matters only for MessagesReceived; the other events ignore it. Success means the event
// was handled and its notification queued, not that delegates have already run.
foundation::Status LocalImClient::deliverEvent(const ImEvent& event, const std::optional<ArchiveMark>& mark) {
  switch (event.type) {
    case ImEventType::LoggedInFromOtherDevice:
    case ImEventType::AccountRemoved: {
      {
        std::lock_guard lock(mutex_);
        // After the first such event nobody is signed in, so a repeated one ends here with
        // NotLoggedIn and delegates are not told twice.
        if (auto s = requireLoggedIn(); !s) return s;
        // Signs out as logout does but keeps the device token. The block ends before notify is
        // called, because notify needs the mutex.
        username_.clear();
        autoLogin_ = false;
        if (auto s = storeSession(); !s) return s;
      }
      if (event.type == ImEventType::LoggedInFromOtherDevice) {
        notify([](ImClientDelegate& d) { d.imClientDidLoginFromOtherDevice(); });
      } else {
        notify([](ImClientDelegate& d) { d.imClientDidRemoveAccount(); });
      }
      return {};
    }
    case ImEventType::MessagesReceived: {
      // A command (the server telling the program to act) is handed on but not kept: it is
      // no message of a conversation, to show or to count as unread. The program imports
      // what it wants shown.
      // A message from a blocked user, one-to-one or in a group, is dropped; one written
      // straight by a user keeps nothing only the server's relay can vouch for.
      std::vector<ImMessage> accepted, messages, stored;
      {
        std::lock_guard lock(mutex_);
        if (auto s = requireLoggedIn(); !s) return s;
        // Works on a copy, because the event is const and dropUnvouched may change the message.
        for (ImMessage m : event.messages) {
          // A message without a sender, or one the user wrote, skips the lookup. For others an
          // entry in either direction drops the message, as the query does not look at the
          // direction.
          if (!m.from.empty() && m.from != username_) {
            auto rows = db_->query("SELECT 1 FROM blocked_users WHERE owner = ? AND username = ?", {username_, m.from});
            if (rows && !rows->empty()) continue;
          }
          // Group messages and those relayed by the server keep their ext unchanged.
          if (m.chatType == ImChatType::Chat && !m.from.empty() && !m.fromServer) dropUnvouched(m);
          accepted.push_back(std::move(m));
        }
        for (const ImMessage& m : accepted) {
          // Commands are left out here and put back in their places after storing.
          if (m.bodyType != ImMessageBodyType::Command) messages.push_back(m);
        }
        // stored receives just the messages that were new, so one delivered a second time is not
        // announced again.
        if (auto s = storeMessages(messages, &stored); !s) return s;
        // Written only after the messages have been committed. If storing them fails, the mark
        // stays where it was and catching up starts from the same place. It also advances when
        // nothing was kept, for example when the whole batch came from blocked users.
        if (mark) {
          if (auto s = storeArchiveMark(mark->archive, mark->id); !s) return s;
        }
      }
      // The sizes differ only when there was a command. The loop then merges commands and new
      // messages in order of arrival. Take A, command C and B, with A already in the store: stored
      // holds only B, so A does not match and is passed over, C is handed on, then B matches,
      // giving C, B. This relies on storeMessages keeping the order of its input.
      if (messages.size() != accepted.size()) {
        std::vector<ImMessage> handed;
        std::size_t next = 0;
        for (const ImMessage& m : accepted) {
          if (m.bodyType == ImMessageBodyType::Command) {
            handed.push_back(m);
          } else if (next < stored.size() && stored[next].messageId == m.messageId) {
            handed.push_back(stored[next++]);
          }
        }
        stored = std::move(handed);
      }
      // Delegates hear nothing when every message was blocked, skipped or already stored.
      if (!stored.empty()) {
        notify([stored](ImClientDelegate& d) { d.imClientDidReceiveMessages(stored); });
      }
      return {};
    }
    // Touches neither the session nor the database, so it is passed on even when nobody is signed
    // in.
    case ImEventType::Reconnected:
      notify([](ImClientDelegate& d) { d.imClientDidReconnect(); });
      return {};
    // Leads to the error after the switch; the other cases return by themselves.
    case ImEventType::Unknown: break;
  }
  return imError(ImErrorCode::InvalidArgument, "unknown messaging event");
}

// Stores a batch in one transaction: an error on one message rolls back the whole batch. The
// caller holds mutex_ and has no transaction open, since SQLite does not nest BEGIN. stored must
// not be null; it is added to, not cleared, and is meaningful only when the status is a success.
foundation::Status LocalImClient::storeMessages(const std::vector<ImMessage>& messages, std::vector<ImMessage>* stored) {
  if (auto s = requireLoggedIn(); !s) return s;
  if (auto s = db_->exec("BEGIN IMMEDIATE"); !s) return s;
  for (const ImMessage& m : messages) {
    // Both identifiers are part of the table's key, so a message lacking one could not be told
    // from others. It is passed over and the rest of the batch goes on.
    if (m.messageId.empty() || m.conversationId.empty()) {
      foundation::logWarning(kComponent, "a message without identifier or conversation was skipped");
      continue;
    }
    // A message dated at or before this conversation was deleted here is one the user
    // deleted: a room's history (or a delivery already under way) handing it over again
    // brings neither it nor the conversation back.
    auto deleted = db_->query("SELECT 1 FROM deleted_conversations WHERE owner = ? AND conversation_id = ? AND "
                              "deleted_ms >= ?",
                              {username_, m.conversationId, SqlValue{m.timestampMs}});
    if (!deleted) {
      (void)db_->exec("ROLLBACK");
      return deleted.error();
    }
    // For a conversation deleted at 5000, a message dated 5000 is skipped and one dated 5001 is
    // stored, which also creates the conversation row again. The deletion time stays, so older
    // messages are still refused afterwards.
    if (!deleted->empty()) continue;
    std::string ext = m.ext.is_object() ? foundation::toJsonText(m.ext) : "{}";
    // Creates the conversation on its first message. An existing row is left alone, so its chat
    // type and its ext survive.
    auto s = db_->run(
        "INSERT OR IGNORE INTO conversations (owner, conversation_id, chat_type) VALUES (?, ?, ?)",
        {username_, m.conversationId, SqlValue{std::int64_t{static_cast<int>(m.chatType)}}});
    if (s) {
      // A message with the same owner, conversation, sender and id is ignored, and the copy stored
      // first keeps its read state and status.
      s = db_->run(
          "INSERT OR IGNORE INTO messages (owner, message_id, conversation_id, chat_type, from_user, to_user, "
          "body_type, body, ext, timestamp_ms, status, is_read, from_server) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {username_, m.messageId, m.conversationId, SqlValue{std::int64_t{static_cast<int>(m.chatType)}},
           m.from, m.to, SqlValue{std::int64_t{static_cast<int>(m.bodyType)}}, m.body, ext,
           SqlValue{m.timestampMs}, SqlValue{std::int64_t{static_cast<int>(m.status)}},
           SqlValue{std::int64_t{m.isRead ? 1 : 0}}, SqlValue{std::int64_t{m.fromServer ? 1 : 0}}});
    }
    if (!s) {
      (void)db_->exec("ROLLBACK");
      return s;
    }
    // changes() speaks of the latest insert: 1 for a new message, 0 for an ignored one. It has to
    // be read before another statement writes.
    if (db_->changes() > 0) stored->push_back(m);
  }
  if (auto s = db_->exec("COMMIT"); !s) {
    (void)db_->exec("ROLLBACK");
    return s;
  }
  return {};
}

// Stores without telling delegates. Success does not mean a new row: a repeated message, one
// without identifiers or one from before the conversation's deletion is passed over and gives
// success too.
foundation::Status LocalImClient::insertMessage(const ImMessage& message) {
  std::lock_guard lock(mutex_);
  std::vector<ImMessage> stored;
  return storeMessages({message}, &stored);
}

// An id that matches none of the user's own messages changes nothing and still gives success.
foundation::Status LocalImClient::updateMessageStatus(const std::string& messageId, ImMessageStatus status) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  // Only this user's own messages have a send state.
  return db_->run("UPDATE messages SET status = ? WHERE owner = ? AND message_id = ? AND from_user = owner",
                  {SqlValue{std::int64_t{static_cast<int>(status)}}, username_, messageId});
}

// An empty anchor asks for the newest messages of the conversation.
std::vector<ImMessage> LocalImClient::loadMessages(const std::string& conversationId, int limit) const {
  return loadMessagesBefore(conversationId, "", limit);
}

// Pages backwards through a conversation and returns each page oldest first. With messages at 10,
// 20, 30 and 40, asking for 2 before the one at 40 reads 30, 20 and returns 20, 30. Equal
// timestamps are ordered by rowid, so paging neither repeats nor loses one of them. An anchor that
// is not in this conversation gives an empty result.
std::vector<ImMessage> LocalImClient::loadMessagesBefore(const std::string& conversationId,
                                                         const std::string& beforeMessageId, int limit) const {
  std::lock_guard lock(mutex_);
  std::vector<ImMessage> out;
  // The check on limit is needed: SQLite takes a negative LIMIT as no limit and would return the
  // whole conversation.
  if (!db_ || username_.empty() || limit <= 0) return out;
  // Newest first from the anchor (excluded), or from the newest message without one.
  auto rows = beforeMessageId.empty()
                  ? db_->query("SELECT message_id, chat_type, from_user, to_user, body_type, body, ext, timestamp_ms, "
                               "status, is_read, from_server FROM messages WHERE owner = ? AND conversation_id = ? "
                               "ORDER BY timestamp_ms DESC, rowid DESC LIMIT ?",
                               {username_, conversationId, SqlValue{std::int64_t{limit}}})
                  : db_->query("SELECT m.message_id, m.chat_type, m.from_user, m.to_user, m.body_type, m.body, m.ext, "
                               "m.timestamp_ms, m.status, m.is_read, m.from_server FROM messages m, messages a "
                               "WHERE a.rowid = (SELECT rowid FROM messages WHERE owner = ? AND conversation_id = ? "
                               "AND message_id = ? ORDER BY rowid DESC LIMIT 1) AND m.owner = a.owner AND "
                               "m.conversation_id = a.conversation_id AND (m.timestamp_ms < a.timestamp_ms OR "
                               "(m.timestamp_ms = a.timestamp_ms AND m.rowid < a.rowid)) "
                               "ORDER BY m.timestamp_ms DESC, m.rowid DESC LIMIT ?",
                               {username_, conversationId, beforeMessageId, SqlValue{std::int64_t{limit}}});
  if (!rows) {
    foundation::logWarning(kComponent, rows.error().message);
    return out;
  }
  // The query sorts newest first so that LIMIT keeps the messages nearest the anchor; walking
  // backwards restores reading order.
  for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
    const auto& row = *it;
    ImMessage m;
    m.messageId = SqliteDatabase::text(row[0]).value_or("");
    m.conversationId = conversationId;
    m.chatType = static_cast<ImChatType>(SqliteDatabase::integer(row[1]));
    m.from = SqliteDatabase::text(row[2]).value_or("");
    m.to = SqliteDatabase::text(row[3]).value_or("");
    m.bodyType = static_cast<ImMessageBodyType>(SqliteDatabase::integer(row[4]));
    m.body = SqliteDatabase::text(row[5]).value_or("");
    auto ext = foundation::parseJson(SqliteDatabase::text(row[6]).value_or("{}"));
    // Text that does not parse, or is no object, becomes an empty object, so readers can count on
    // finding an object here.
    m.ext = ext && ext->is_object() ? *ext : Value::object();
    m.timestampMs = SqliteDatabase::integer(row[7]);
    m.status = static_cast<ImMessageStatus>(SqliteDatabase::integer(row[8]));
    m.isRead = SqliteDatabase::integer(row[9]) != 0;
    m.fromServer = SqliteDatabase::integer(row[10]) != 0;
    out.push_back(std::move(m));
  }
  return out;
}

// Lists the user's conversations with the most recently active first. A failed query is logged and
// gives an empty list, as does having no signed-in user.
std::vector<ImConversation> LocalImClient::conversations() const {
  std::lock_guard lock(mutex_);
  std::vector<ImConversation> out;
  if (!db_ || username_.empty()) return out;
  // The latest message is picked by timestamp and then rowid, the same order loadMessages uses, so
  // both agree on which is last. LEFT JOIN keeps conversations that have no messages; their time
  // counts as 0 and they sort to the end. Messages the user wrote do not add to the unread count.
  auto rows = db_->query(
      "SELECT c.conversation_id, c.chat_type, c.ext, "
      " (SELECT COUNT(*) FROM messages u WHERE u.owner = c.owner AND u.conversation_id = c.conversation_id "
      "  AND u.is_read = 0 AND u.from_user <> c.owner), "
      " m.message_id, m.chat_type, m.from_user, m.to_user, m.body_type, m.body, m.ext, m.timestamp_ms, m.status, "
      " m.is_read, m.from_server "
      "FROM conversations c LEFT JOIN messages m ON m.rowid = (SELECT rowid FROM messages l WHERE l.owner = c.owner "
      "  AND l.conversation_id = c.conversation_id ORDER BY l.timestamp_ms DESC, l.rowid DESC LIMIT 1) "
      "WHERE c.owner = ? ORDER BY COALESCE(m.timestamp_ms, 0) DESC",
      {username_});
  if (!rows) {
    foundation::logWarning(kComponent, rows.error().message);
    return out;
  }
  const auto json = [](const SqlValue& v) {
    auto parsed = foundation::parseJson(SqliteDatabase::text(v).value_or("{}"));
    return parsed && parsed->is_object() ? *parsed : Value::object();
  };
  for (const auto& row : *rows) {
    ImConversation c;
    c.conversationId = SqliteDatabase::text(row[0]).value_or("");
    c.type = static_cast<ImChatType>(SqliteDatabase::integer(row[1]));
    c.ext = json(row[2]);
    c.unreadCount = static_cast<int>(SqliteDatabase::integer(row[3]));
    // message_id cannot be NULL in its table, so NULL here means that the join found no message.
    // latestMessage then stays empty; otherwise it holds exactly one.
    if (auto id = SqliteDatabase::text(row[4])) {
      ImMessage m;
      m.messageId = *id;
      m.conversationId = c.conversationId;
      m.chatType = static_cast<ImChatType>(SqliteDatabase::integer(row[5]));
      m.from = SqliteDatabase::text(row[6]).value_or("");
      m.to = SqliteDatabase::text(row[7]).value_or("");
      m.bodyType = static_cast<ImMessageBodyType>(SqliteDatabase::integer(row[8]));
      m.body = SqliteDatabase::text(row[9]).value_or("");
      m.ext = json(row[10]);
      m.timestampMs = SqliteDatabase::integer(row[11]);
      m.status = static_cast<ImMessageStatus>(SqliteDatabase::integer(row[12]));
      m.isRead = SqliteDatabase::integer(row[13]) != 0;
      m.fromServer = SqliteDatabase::integer(row[14]) != 0;
      c.latestMessage.push_back(std::move(m));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Creates the conversation if needed. For an existing one only ext changes, replaced as a whole
// and not merged; the type passed in counts just for a new row. An ext that is not an object is
// stored as an empty one.
foundation::Status LocalImClient::saveConversationExt(const std::string& conversationId, ImChatType type,
                                                   const Value& ext) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  if (conversationId.empty()) return imError(ImErrorCode::InvalidArgument, "a conversation needs an identifier");
  return db_->run(
      "INSERT INTO conversations (owner, conversation_id, chat_type, ext) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (owner, conversation_id) DO UPDATE SET ext = excluded.ext",
      {username_, conversationId, SqlValue{std::int64_t{static_cast<int>(type)}},
       ext.is_object() ? foundation::toJsonText(ext) : std::string("{}")});
}

foundation::Status LocalImClient::deleteConversation(const std::string& conversationId) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s;
  if (auto s = db_->run("DELETE FROM messages WHERE owner = ? AND conversation_id = ?", {username_, conversationId}); !s) {
    return s;
  }
  // storeMessages compares incoming messages with this time. Deleting the conversation again
  // replaces the time, so messages that came between the two deletions are refused as well.
  if (auto s = db_->run("INSERT INTO deleted_conversations (owner, conversation_id, deleted_ms) VALUES (?, ?, ?) "
                        "ON CONFLICT (owner, conversation_id) DO UPDATE SET deleted_ms = excluded.deleted_ms",
                        {username_, conversationId, SqlValue{wallClockMs()}});
      !s) {
    return s;
  }
  // The saved ext goes with the row; a later message starts the conversation with an empty one.
  return db_->run("DELETE FROM conversations WHERE owner = ? AND conversation_id = ?", {username_, conversationId});
}

// nullopt stands for no mark yet, and also for no signed-in user or a failed query.
std::optional<std::string> LocalImClient::archiveMark(const std::string& archive) const {
  std::lock_guard lock(mutex_);
  if (!db_ || username_.empty()) return std::nullopt;
  auto rows = db_->query("SELECT archive_id FROM archive_marks WHERE owner = ? AND archive = ?", {username_, archive});
  if (!rows || rows->empty()) return std::nullopt;
  return SqliteDatabase::text(rows->front().front());
}

// Takes the lock and leaves the work to storeArchiveMark, which deliverEvent calls directly
// because it already holds the mutex.
foundation::Status LocalImClient::setArchiveMark(const std::string& archive, const std::string& archiveId) {
  std::lock_guard lock(mutex_);
  return storeArchiveMark(archive, archiveId);
}

foundation::Status LocalImClient::storeArchiveMark(const std::string& archive, const std::string& archiveId) {
  if (auto s = requireLoggedIn(); !s) return s;
  if (archiveId.empty()) return imError(ImErrorCode::InvalidArgument, "an archive mark needs an id");
  // There is one mark for each owner and archive, and a later one replaces it without comparing
  // the ids. Callers therefore have to store marks in the archive's order.
  return db_->run("INSERT INTO archive_marks (owner, archive, archive_id) VALUES (?, ?, ?) "
                  "ON CONFLICT (owner, archive) DO UPDATE SET archive_id = excluded.archive_id",
                  {username_, archive, archiveId});
}

// Returns how many messages went from unread to read. With 5 messages of which 2 are unread the
// result is 2, and a second call gives 0, because the query touches only rows with is_read 0.
// Messages the user wrote are included if they were stored as unread, so the number can exceed the
// conversation's unread count.
foundation::Result<int> LocalImClient::markAllMessagesAsRead(const std::string& conversationId) {
  std::lock_guard lock(mutex_);
  if (auto s = requireLoggedIn(); !s) return s.error();
  if (auto s = db_->run("UPDATE messages SET is_read = 1 WHERE owner = ? AND conversation_id = ? AND is_read = 0",
                        {username_, conversationId});
      !s) {
    return s.error();
  }
  // Read while the lock is still held, before another call can write and change the count.
  return db_->changes();
}

}  // namespace services
