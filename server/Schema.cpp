#include "server/Schema.h"

#include <vector>

#include "server/Database.h"

namespace kwlserver {

namespace {

// Step N brings the file from version N-1 to N.
const std::vector<const char*>& steps() {
  static const std::vector<const char*> all = {
      // 1: users, sessions, the follow graph, broadcasts with their room activity, gifts,
      // balances and votes.
      R"sql(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL,
  bio TEXT NOT NULL DEFAULT '',
  slug TEXT,
  avatar_url TEXT,
  external_link TEXT,
  calling_code TEXT,
  line_number TEXT,
  preferred_language TEXT,
  no_disturb_at_night INTEGER NOT NULL DEFAULT 0,
  n_bars INTEGER NOT NULL DEFAULT 0 CHECK (n_bars >= 0),
  station_notes INTEGER NOT NULL DEFAULT 0,
  n_like_received INTEGER NOT NULL DEFAULT 0,
  latitude REAL,
  longitude REAL,
  last_heartbeat_ms INTEGER,
  created_ms INTEGER NOT NULL
);
CREATE UNIQUE INDEX users_by_phone ON users(calling_code, line_number) WHERE line_number IS NOT NULL;
CREATE TABLE social_accounts (
  site TEXT NOT NULL,
  site_user_uid TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (site, site_user_uid)
);
CREATE TABLE sessions (
  key_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_ms INTEGER NOT NULL,
  expires_ms INTEGER NOT NULL
);
CREATE TABLE verification_codes (
  calling_code TEXT NOT NULL,
  line_number TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  attempts_left INTEGER NOT NULL,
  PRIMARY KEY (calling_code, line_number)
);
CREATE TABLE follows (
  follower_id INTEGER NOT NULL REFERENCES users(id),
  followee_id INTEGER NOT NULL REFERENCES users(id),
  no_disturb INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (follower_id, followee_id)
);
CREATE INDEX follows_by_followee ON follows(followee_id);
CREATE TABLE blocks (
  blocker_id INTEGER NOT NULL REFERENCES users(id),
  blocked_id INTEGER NOT NULL REFERENCES users(id),
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (blocker_id, blocked_id)
);
CREATE TABLE broadcasts (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  title TEXT NOT NULL DEFAULT '',
  location_text TEXT NOT NULL DEFAULT '',
  latitude REAL,
  longitude REAL,
  status TEXT NOT NULL CHECK (status IN ('created', 'live', 'stopped')),
  publishing INTEGER NOT NULL DEFAULT 0,
  credential_hash TEXT NOT NULL,
  n_likes INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  started_ms INTEGER,
  stopped_ms INTEGER,
  last_ping_ms INTEGER
);
CREATE INDEX broadcasts_by_user ON broadcasts(user_id, id);
CREATE INDEX broadcasts_by_status ON broadcasts(status, id);
CREATE TABLE viewers (
  broadcast_id INTEGER NOT NULL REFERENCES broadcasts(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  joined_ms INTEGER NOT NULL,
  left_ms INTEGER,
  PRIMARY KEY (broadcast_id, user_id)
);
CREATE TABLE activities (
  id INTEGER PRIMARY KEY,
  broadcast_id INTEGER NOT NULL REFERENCES broadcasts(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  kind TEXT NOT NULL CHECK (kind IN ('comment', 'like')),
  type TEXT,
  body TEXT,
  extra TEXT,
  color_no INTEGER,
  created_ms INTEGER NOT NULL
);
CREATE INDEX activities_by_broadcast ON activities(broadcast_id, id);
CREATE TABLE sponsor_products (
  id INTEGER PRIMARY KEY,
  description TEXT NOT NULL,
  short_description TEXT NOT NULL,
  full_description TEXT NOT NULL,
  n_bars INTEGER NOT NULL CHECK (n_bars > 0),
  n_max INTEGER NOT NULL,
  url TEXT NOT NULL DEFAULT '',
  sound TEXT NOT NULL DEFAULT '',
  animation_code TEXT NOT NULL DEFAULT '',
  animation_duration REAL NOT NULL DEFAULT 0.3,
  post_animation_duration REAL NOT NULL DEFAULT 2,
  order_no INTEGER NOT NULL
);
INSERT INTO sponsor_products (id, description, short_description, full_description, n_bars, n_max, animation_code, order_no) VALUES
  (1, '爱心', '送了一颗爱心', '送了一颗爱心', 1, 999, '', 1),
  (2, '棒棒糖', '送了一支棒棒糖', '送了一支棒棒糖', 5, 999, '', 2),
  (3, '玫瑰', '送了一朵玫瑰', '送了一朵玫瑰', 10, 999, '', 3),
  (4, '跑车', '送了一辆跑车', '送了一辆跑车', 500, 99, 'car', 4),
  (5, '游艇', '送了一艘游艇', '送了一艘游艇', 1000, 99, 'yacht', 5);
CREATE TABLE votes (
  id INTEGER PRIMARY KEY,
  broadcast_id INTEGER NOT NULL REFERENCES broadcasts(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  started_ms INTEGER NOT NULL,
  ends_ms INTEGER NOT NULL
);
CREATE INDEX votes_by_broadcast ON votes(broadcast_id, id);
CREATE TABLE vote_options (
  id INTEGER PRIMARY KEY,
  vote_id INTEGER NOT NULL REFERENCES votes(id),
  name TEXT NOT NULL,
  order_no INTEGER NOT NULL,
  n_bars INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE gifts (
  id INTEGER PRIMARY KEY,
  broadcast_id INTEGER NOT NULL REFERENCES broadcasts(id),
  sender_id INTEGER NOT NULL REFERENCES users(id),
  receiver_id INTEGER NOT NULL REFERENCES users(id),
  sponsor_product_id INTEGER NOT NULL REFERENCES sponsor_products(id),
  n_sponsor_products INTEGER NOT NULL CHECK (n_sponsor_products > 0),
  n_bars INTEGER NOT NULL,
  vote_option_id INTEGER REFERENCES vote_options(id),
  note TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX gifts_by_receiver ON gifts(receiver_id);
CREATE INDEX gifts_by_sender ON gifts(sender_id);
CREATE TABLE balance_entries (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  delta INTEGER NOT NULL,
  reason TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
)sql",
      // 2: real-name certificates.
      R"sql(
CREATE TABLE certificates (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  realname TEXT NOT NULL,
  credential_type TEXT NOT NULL,
  credential_identifier TEXT NOT NULL,
  status TEXT NOT NULL,
  updated_ms INTEGER NOT NULL
);
)sql",
      // 3: the catalogue comes from gifts.json; a send carries its sender's request identifier
      // so that a repeated request is answered again without charging twice.
      R"sql(
ALTER TABLE sponsor_products ADD COLUMN type TEXT NOT NULL DEFAULT 'normal';
ALTER TABLE sponsor_products ADD COLUMN is_invalid INTEGER NOT NULL DEFAULT 0;
CREATE TABLE gift_sends (
  sender_id INTEGER NOT NULL REFERENCES users(id),
  request_id TEXT NOT NULL,
  reply TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (sender_id, request_id)
);
)sql",
      // 4: the playback statistics a viewer's client sends when it leaves, one row a leave.
      R"sql(
CREATE TABLE viewer_leaves (
  id INTEGER PRIMARY KEY,
  broadcast_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  left_ms INTEGER NOT NULL,
  statistics TEXT NOT NULL
);
CREATE INDEX viewer_leaves_by_broadcast ON viewer_leaves(broadcast_id, id);
)sql",
      // 5: room administrators, and the broadcasters they banned.
      R"sql(
CREATE TABLE room_admins (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  granted_ms INTEGER NOT NULL
);
CREATE TABLE banned_broadcasters (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  banned_by INTEGER NOT NULL,
  banned_ms INTEGER NOT NULL
);
)sql",
      // 6: VIP applications (pictures: a JSON list of stored file names) and video certificates.
      R"sql(
CREATE TABLE vip_applications (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL UNIQUE REFERENCES users(id),
  bio TEXT NOT NULL,
  pictures TEXT NOT NULL,
  status TEXT NOT NULL,
  updated_ms INTEGER NOT NULL
);
CREATE TABLE video_certificates (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  file TEXT NOT NULL,
  status TEXT NOT NULL,
  updated_ms INTEGER NOT NULL
);
)sql",
  };
  return all;
}

}  // namespace

int Schema::currentVersion() { return static_cast<int>(steps().size()); }

bool Schema::migrate(Database& db, std::string* error) {
  try {
    const int version = db.userVersion();
    if (version > currentVersion()) {
      if (error) {
        *error = "the database has schema version " + std::to_string(version) + ", newer than this server's " +
                 std::to_string(currentVersion());
      }
      return false;
    }
    for (int next = version; next < currentVersion(); ++next) {
      Database::Transaction transaction(db);
      db.exec(steps()[static_cast<std::size_t>(next)]);
      db.setUserVersion(next + 1);
      transaction.commit();
    }
    return true;
  } catch (const DatabaseError& e) {
    if (error) *error = std::string("migration failed: ") + e.what();
    return false;
  }
}

}  // namespace kwlserver
