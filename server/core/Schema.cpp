#include "server/core/Schema.h"

#include <algorithm>
#include <vector>

#include "server/core/Database.h"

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
      // 7: the feeds. Each broadcast keeps its current viewers and the bars it received,
      // counted by triggers, so the popular order is one index; the recent order and the
      // followed users' broadcasts have indexes of their own.
      R"sql(
ALTER TABLE broadcasts ADD COLUMN n_watching_now INTEGER NOT NULL DEFAULT 0;
ALTER TABLE broadcasts ADD COLUMN n_gift_bars INTEGER NOT NULL DEFAULT 0;
UPDATE broadcasts SET
  n_watching_now = (SELECT COUNT(*) FROM viewers v WHERE v.broadcast_id = broadcasts.id AND v.left_ms IS NULL),
  n_gift_bars = (SELECT COALESCE(SUM(g.n_bars), 0) FROM gifts g WHERE g.broadcast_id = broadcasts.id);
CREATE TRIGGER viewers_count_join AFTER INSERT ON viewers WHEN NEW.left_ms IS NULL BEGIN
  UPDATE broadcasts SET n_watching_now = n_watching_now + 1 WHERE id = NEW.broadcast_id;
END;
CREATE TRIGGER viewers_count_change AFTER UPDATE OF left_ms ON viewers
  WHEN (OLD.left_ms IS NULL) != (NEW.left_ms IS NULL) BEGIN
  UPDATE broadcasts SET n_watching_now = MAX(0, n_watching_now + (CASE WHEN NEW.left_ms IS NULL THEN 1 ELSE -1 END))
    WHERE id = NEW.broadcast_id;
END;
CREATE TRIGGER viewers_count_delete AFTER DELETE ON viewers WHEN OLD.left_ms IS NULL BEGIN
  UPDATE broadcasts SET n_watching_now = MAX(0, n_watching_now - 1) WHERE id = OLD.broadcast_id;
END;
CREATE TRIGGER gifts_count_bars AFTER INSERT ON gifts BEGIN
  UPDATE broadcasts SET n_gift_bars = n_gift_bars + NEW.n_bars WHERE id = NEW.broadcast_id;
END;
CREATE INDEX broadcasts_by_popularity ON broadcasts(status, (n_watching_now * 10 + n_gift_bars) DESC, id DESC);
CREATE INDEX broadcasts_by_start ON broadcasts(status, started_ms DESC, id DESC);
CREATE INDEX broadcasts_live_by_user ON broadcasts(user_id, status, started_ms DESC);
CREATE INDEX gifts_by_broadcast ON gifts(broadcast_id);
)sql",
      // 8: the shares of broadcasts: to the sharer's followers, or to a network with its target.
      R"sql(
CREATE TABLE broadcast_shares (
  id INTEGER PRIMARY KEY,
  broadcast_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  target TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX broadcast_shares_by_broadcast ON broadcast_shares(broadcast_id);
)sql",
      // 9: the wallet: gold-bar orders by channel (each settled once: an App Store
      // transaction or an aggregator charge settles one order only), the store sandbox's
      // charged transactions, a ledger of station notes (opened with today's balances),
      // likes exchanged, cash-outs, repeated money requests, and agents' teams.
      R"sql(
CREATE TABLE bar_purchases (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  bar_product_id INTEGER NOT NULL,
  channel TEXT NOT NULL,
  cost INTEGER NOT NULL DEFAULT 0,
  station_note_cost INTEGER NOT NULL DEFAULT 0,
  n_bars INTEGER NOT NULL,
  n_free_bars INTEGER NOT NULL,
  status TEXT NOT NULL,
  store_transaction_id TEXT UNIQUE,
  charge_id TEXT UNIQUE,
  created_ms INTEGER NOT NULL,
  settled_ms INTEGER
);
CREATE INDEX bar_purchases_by_user ON bar_purchases(user_id, id DESC);
CREATE TABLE store_transactions (
  transaction_id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL,
  application_username TEXT NOT NULL,
  receipt TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE TABLE station_note_entries (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  delta INTEGER NOT NULL,
  channel TEXT NOT NULL,
  n_likes INTEGER,
  created_ms INTEGER NOT NULL
);
CREATE INDEX station_note_entries_by_user ON station_note_entries(user_id, id DESC);
INSERT INTO station_note_entries (user_id, delta, channel, created_ms)
  SELECT id, station_notes, 'opening', created_ms FROM users WHERE station_notes != 0;
ALTER TABLE users ADD COLUMN n_likes_exchanged INTEGER NOT NULL DEFAULT 0;
CREATE TABLE cashouts (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  amount INTEGER NOT NULL,
  station_notes INTEGER NOT NULL,
  wechat_app_id TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE TABLE money_requests (
  user_id INTEGER NOT NULL,
  operation TEXT NOT NULL,
  request_id TEXT NOT NULL,
  reply TEXT NOT NULL,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (user_id, operation, request_id)
);
CREATE TABLE agency_relations (
  agent_id INTEGER NOT NULL REFERENCES users(id),
  broadcaster_id INTEGER NOT NULL REFERENCES users(id),
  status TEXT NOT NULL,
  revenue_ratio INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  updated_ms INTEGER NOT NULL,
  PRIMARY KEY (agent_id, broadcaster_id)
);
CREATE UNIQUE INDEX agency_one_agent ON agency_relations(broadcaster_id) WHERE status = 'accepted';
ALTER TABLE users ADD COLUMN is_agent INTEGER NOT NULL DEFAULT 0;
)sql",
      // 10: accounts banned by room administrators, and the numbers of each user's last
      // address-book upload.
      R"sql(
CREATE TABLE account_bans (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  banned_by INTEGER NOT NULL,
  broadcast_id INTEGER,
  banned_ms INTEGER NOT NULL
);
CREATE TABLE contact_numbers (
  user_id INTEGER NOT NULL REFERENCES users(id),
  calling_code TEXT NOT NULL,
  line_number TEXT NOT NULL,
  uploaded_ms INTEGER NOT NULL,
  PRIMARY KEY (user_id, calling_code, line_number)
);
)sql",
      // 11: photo posts. A post lives six hours (deleted_ms); its picture is a file under a
      // random name in the upload folder's photos/. Comments, likes (counted, any number)
      // and reports hang off it.
      R"sql(
CREATE TABLE photos (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  file_name TEXT NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  location_text TEXT,
  created_ms INTEGER NOT NULL,
  deleted_ms INTEGER NOT NULL,
  n_likes INTEGER NOT NULL DEFAULT 0,
  n_watched INTEGER NOT NULL DEFAULT 0,
  n_comments INTEGER NOT NULL DEFAULT 0,
  n_author_unread_comments INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX photos_by_time ON photos(deleted_ms, id);
CREATE TABLE photo_comments (
  id INTEGER PRIMARY KEY,
  photo_id INTEGER NOT NULL REFERENCES photos(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id),
  body TEXT NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX photo_comments_by_photo ON photo_comments(photo_id, id);
CREATE TABLE photo_flags (
  photo_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (photo_id, user_id)
);
)sql",
      // 12: the screenshots viewers took of a broadcast's room.
      R"sql(
CREATE TABLE broadcast_snapshots (
  id INTEGER PRIMARY KEY,
  broadcast_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  created_ms INTEGER NOT NULL
);
CREATE INDEX broadcast_snapshots_by_broadcast ON broadcast_snapshots(broadcast_id);
)sql",
      // 13: user search: each user's name and slug folded for matching, with a trigram index.
      R"sql(
CREATE TABLE user_search (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL DEFAULT ''
);
CREATE VIRTUAL TABLE user_search_fts USING fts5(name, slug, content='user_search', content_rowid='id',
                                                tokenize='trigram');
CREATE TRIGGER user_search_ai AFTER INSERT ON user_search BEGIN
  INSERT INTO user_search_fts (rowid, name, slug) VALUES (new.id, new.name, new.slug);
END;
CREATE TRIGGER user_search_ad AFTER DELETE ON user_search BEGIN
  INSERT INTO user_search_fts (user_search_fts, rowid, name, slug) VALUES ('delete', old.id, old.name, old.slug);
END;
CREATE TRIGGER user_search_au AFTER UPDATE ON user_search BEGIN
  INSERT INTO user_search_fts (user_search_fts, rowid, name, slug) VALUES ('delete', old.id, old.name, old.slug);
  INSERT INTO user_search_fts (rowid, name, slug) VALUES (new.id, new.name, new.slug);
END;
)sql",
      // 14: the live broadcasts whose publisher went quiet, found without reading every live
      // broadcast (each feed page stops those first).
      R"sql(
CREATE INDEX broadcasts_idle ON broadcasts(status, publishing, COALESCE(last_ping_ms, started_ms, created_ms));
)sql",
      // 15: a network share's report carries the share's own identifier, so a repeated
      // report of the same share is kept once.
      R"sql(
ALTER TABLE broadcast_shares ADD COLUMN request_id TEXT;
CREATE UNIQUE INDEX broadcast_shares_by_request ON broadcast_shares(user_id, request_id) WHERE request_id IS NOT NULL;
)sql",
      // 16: a room's comments counted from an index alone (every poll counts them), without
      // reading each of the room's activities.
      R"sql(
CREATE INDEX activities_comments_by_broadcast ON activities(broadcast_id, kind, type);
)sql",
      // 17: an agency relation's end, which bounds the notes a former member earned in it
      // (a relieved relation's last change was its end).
      R"sql(
ALTER TABLE agency_relations ADD COLUMN ended_ms INTEGER;
UPDATE agency_relations SET ended_ms = updated_ms WHERE status = 'relieved';
)sql",
      // 18: a conversation's id is never given again once its conversation is gone (a
      // dissolved group's room name "g<id>" stays its own), so the table counts its ids. The
      // members go aside while their conversations are moved.
      R"sql(
CREATE TABLE IF NOT EXISTS conversations (
  id INTEGER PRIMARY KEY,
  owner_user_id INTEGER NOT NULL REFERENCES users(id),
  type TEXT NOT NULL CHECK (type IN ('single', 'group')),
  name TEXT,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS conversation_members (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (conversation_id, user_id)
);
CREATE TEMP TABLE members_aside AS SELECT rowid AS r, conversation_id, user_id FROM conversation_members;
CREATE TEMP TABLE conversations_aside AS SELECT id, owner_user_id, type, name, created_ms FROM conversations;
DROP TABLE conversation_members;
DROP TABLE conversations;
CREATE TABLE conversations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  owner_user_id INTEGER NOT NULL REFERENCES users(id),
  type TEXT NOT NULL CHECK (type IN ('single', 'group')),
  name TEXT,
  created_ms INTEGER NOT NULL
);
CREATE INDEX conversations_by_owner ON conversations(owner_user_id, type, id);
INSERT INTO conversations (id, owner_user_id, type, name, created_ms)
  SELECT id, owner_user_id, type, name, created_ms FROM conversations_aside ORDER BY id;
CREATE TABLE conversation_members (
  conversation_id INTEGER NOT NULL REFERENCES conversations(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  PRIMARY KEY (conversation_id, user_id)
);
CREATE INDEX conversation_members_by_user ON conversation_members(user_id);
INSERT INTO conversation_members (rowid, conversation_id, user_id) SELECT r, conversation_id, user_id FROM members_aside;
DROP TABLE members_aside;
DROP TABLE conversations_aside;
)sql",
      // 19: when a user last changed the nickname (once in half a year), a broadcaster's timed
      // mutes of viewers, and no follower whom the followee blocks.
      R"sql(
ALTER TABLE users ADD COLUMN username_changed_ms INTEGER;
CREATE TABLE room_mutes (
  broadcaster_id INTEGER NOT NULL REFERENCES users(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  until_ms INTEGER NOT NULL,
  created_ms INTEGER NOT NULL,
  PRIMARY KEY (broadcaster_id, user_id)
);
DELETE FROM follows WHERE EXISTS (SELECT 1 FROM blocks WHERE blocks.blocker_id = follows.followee_id AND
                                                              blocks.blocked_id = follows.follower_id);
)sql",
      // 20: how many likes a like row stands for: one request's likes beyond its hearts ride
      // on its first heart, so the period boards sum every like (earlier rows count one).
      R"sql(
ALTER TABLE activities ADD COLUMN n_likes INTEGER NOT NULL DEFAULT 1;
)sql",
      // 21: the follow lists, the blacklist and a room's viewers are paged newest first after
      // the last entry sent; each is read in that order from an index.
      R"sql(
CREATE INDEX follows_by_follower_time ON follows(follower_id, created_ms DESC, followee_id DESC);
CREATE INDEX follows_by_followee_time ON follows(followee_id, created_ms DESC, follower_id DESC);
CREATE INDEX blocks_by_blocker_time ON blocks(blocker_id, created_ms DESC, blocked_id DESC);
CREATE INDEX viewers_by_join ON viewers(broadcast_id, joined_ms DESC, user_id DESC) WHERE left_ms IS NULL;
)sql",
      // 22: counters of what one caller may do in a while (RateCounters.h), the likes a user
      // received that count toward the exchange (those within the rate per viewer and
      // broadcast; earlier likes all count), and a user's sessions found by user.
      R"sql(
CREATE TABLE rate_counters (
  scope TEXT NOT NULL,
  subject TEXT NOT NULL,
  window_start_ms INTEGER NOT NULL,
  used INTEGER NOT NULL,
  PRIMARY KEY (scope, subject)
);
ALTER TABLE users ADD COLUMN n_like_countable INTEGER NOT NULL DEFAULT 0;
UPDATE users SET n_like_countable = n_like_received;
CREATE INDEX sessions_by_user ON sessions(user_id);
)sql",
      // 23: every ended agency relation keeps its own record (an agent's former member invited
      // or accepted again stays a former member with that relation's notes); and whether a
      // user has chosen a nickname (the first choice starts no half-year wait; the wait of a
      // user who has changed the name once before this step is lifted, as that change could
      // have been the first choice).
      R"sql(
CREATE TABLE agency_ended_relations (
  id INTEGER PRIMARY KEY,
  agent_id INTEGER NOT NULL REFERENCES users(id),
  broadcaster_id INTEGER NOT NULL REFERENCES users(id),
  revenue_ratio INTEGER NOT NULL,
  created_ms INTEGER NOT NULL,
  ended_ms INTEGER NOT NULL
);
CREATE INDEX agency_ended_by_agent ON agency_ended_relations(agent_id, ended_ms DESC);
INSERT INTO agency_ended_relations (agent_id, broadcaster_id, revenue_ratio, created_ms, ended_ms)
  SELECT agent_id, broadcaster_id, revenue_ratio, created_ms, COALESCE(ended_ms, updated_ms) FROM agency_relations
  WHERE status = 'relieved';
ALTER TABLE users ADD COLUMN username_chosen INTEGER NOT NULL DEFAULT 0;
UPDATE users SET username_chosen = 1, username_changed_ms = NULL WHERE username_changed_ms IS NOT NULL;
)sql",
      // 24: SMS codes one row per code sent (a new code no longer replaces the number's
      // earlier one), each with the clients that asked for it (VerificationCodeStore.h); the
      // live codes of the one-per-number table move over, without askers.
      R"sql(
CREATE TABLE sms_codes (
  id INTEGER PRIMARY KEY,
  calling_code TEXT NOT NULL,
  line_number TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  used_ms INTEGER
);
CREATE INDEX sms_codes_by_number ON sms_codes(calling_code, line_number, id);
CREATE INDEX sms_codes_by_expiry ON sms_codes(expires_ms);
CREATE TABLE sms_code_clients (
  code_id INTEGER NOT NULL REFERENCES sms_codes(id) ON DELETE CASCADE,
  client TEXT NOT NULL,
  PRIMARY KEY (code_id, client)
);
INSERT INTO sms_codes (calling_code, line_number, code_hash, expires_ms)
  SELECT calling_code, line_number, code_hash, expires_ms FROM verification_codes WHERE attempts_left > 0;
DROP TABLE verification_codes;
)sql",
      // 25: the numbers banned accounts held when they were banned (SocialStore.h): such a
      // number starts no new account once it is free. The accounts banned before this step
      // leave the number each holds now.
      R"sql(
CREATE TABLE banned_numbers (
  calling_code TEXT NOT NULL,
  line_number TEXT NOT NULL,
  user_id INTEGER NOT NULL REFERENCES users(id),
  banned_ms INTEGER NOT NULL,
  PRIMARY KEY (calling_code, line_number)
);
INSERT OR IGNORE INTO banned_numbers (calling_code, line_number, user_id, banned_ms)
  SELECT u.calling_code, u.line_number, b.user_id, b.banned_ms FROM account_bans b JOIN users u ON u.id = b.user_id
  WHERE u.calling_code IS NOT NULL AND u.line_number IS NOT NULL;
)sql",
      // 26: the free part of each balance, apart from the paid part (WalletStore.h): the gold
      // bars and station notes nobody paid for, within the user's totals, and each ledger
      // entry's share of them. Of the bars users hold before this step, those their settled
      // orders cover (the orders' bars without the bonus) stay paid and the rest, starting
      // bars and bonuses among them, become free, with a ledger entry that moves nothing but
      // the free part; the station notes they hold stay as they were, earned and cashable.
      R"sql(
ALTER TABLE users ADD COLUMN n_free_bars INTEGER NOT NULL DEFAULT 0 CHECK (n_free_bars BETWEEN 0 AND n_bars);
ALTER TABLE users ADD COLUMN station_notes_free INTEGER NOT NULL DEFAULT 0
  CHECK (station_notes_free = 0 OR station_notes_free BETWEEN 0 AND station_notes);
ALTER TABLE balance_entries ADD COLUMN free_delta INTEGER NOT NULL DEFAULT 0;
ALTER TABLE station_note_entries ADD COLUMN free_delta INTEGER NOT NULL DEFAULT 0;
UPDATE users SET n_free_bars = n_bars - MIN(n_bars, (SELECT COALESCE(SUM(p.n_bars), 0) FROM bar_purchases p
                                                     WHERE p.user_id = users.id AND p.status = 'settled'));
INSERT INTO balance_entries (user_id, delta, free_delta, reason, created_ms)
  SELECT id, 0, n_free_bars, 'unpaid part of the balance held before', CAST(strftime('%s', 'now') AS INTEGER) * 1000
  FROM users WHERE n_free_bars > 0;
)sql",
      // 27: what the messaging server confirmed of each group's room (ChatOperations.h): the
      // digest of the member list it last confirmed, or "destroyed"; the rooms whose mark
      // differs from the database are the only ones brought into line when the link opens.
      R"sql(
CREATE TABLE chat_rooms_in_line (
  conversation_id INTEGER PRIMARY KEY,
  mark TEXT NOT NULL
);
)sql",
      // 28: the period rank boards read a kept summary instead of every like ever made: per
      // user, the likes received from others in all (like_receivers) and by the end of each
      // hour in which some came (like_hours, a running total), both kept by a trigger on every
      // like row however it is written; likes within one hour are read by time from an index,
      // gifts by time for yesterday's boards and a user's week of gifts by receiver and time;
      // the bars each sender gave each receiver in all are kept too (gift_totals, by trigger),
      // and the users new in a week are found by their creation time.
      R"sql(
CREATE INDEX activities_likes_by_time ON activities(created_ms) WHERE kind = 'like';
CREATE INDEX gifts_by_time ON gifts(created_ms);
CREATE INDEX gifts_by_receiver_time ON gifts(receiver_id, created_ms);
CREATE INDEX users_by_creation ON users(created_ms);
CREATE TABLE gift_totals (
  receiver_id INTEGER NOT NULL,
  sender_id INTEGER NOT NULL,
  n_bars INTEGER NOT NULL,
  PRIMARY KEY (receiver_id, sender_id)
) WITHOUT ROWID;
INSERT INTO gift_totals (receiver_id, sender_id, n_bars)
  SELECT receiver_id, sender_id, SUM(n_bars) FROM gifts GROUP BY receiver_id, sender_id;
CREATE TRIGGER gifts_sender_totals AFTER INSERT ON gifts BEGIN
  INSERT INTO gift_totals (receiver_id, sender_id, n_bars) VALUES (NEW.receiver_id, NEW.sender_id, NEW.n_bars)
    ON CONFLICT (receiver_id, sender_id) DO UPDATE SET n_bars = n_bars + NEW.n_bars;
END;
CREATE TABLE like_receivers (
  receiver_id INTEGER PRIMARY KEY,
  total INTEGER NOT NULL
);
CREATE TABLE like_hours (
  receiver_id INTEGER NOT NULL,
  hour INTEGER NOT NULL,
  total INTEGER NOT NULL,
  PRIMARY KEY (receiver_id, hour)
) WITHOUT ROWID;
INSERT INTO like_hours (receiver_id, hour, total)
  SELECT receiver_id, hour, SUM(n) OVER (PARTITION BY receiver_id ORDER BY hour) FROM (
    SELECT b.user_id AS receiver_id, a.created_ms / 3600000 AS hour, SUM(a.n_likes) AS n
    FROM activities a JOIN broadcasts b ON b.id = a.broadcast_id
    WHERE a.kind = 'like' AND a.user_id != b.user_id GROUP BY 1, 2);
INSERT INTO like_receivers (receiver_id, total)
  SELECT b.user_id, SUM(a.n_likes) FROM activities a JOIN broadcasts b ON b.id = a.broadcast_id
  WHERE a.kind = 'like' AND a.user_id != b.user_id GROUP BY b.user_id;
CREATE TRIGGER activities_like_totals AFTER INSERT ON activities
WHEN NEW.kind = 'like' AND NEW.user_id != (SELECT user_id FROM broadcasts WHERE id = NEW.broadcast_id)
BEGIN
  INSERT INTO like_hours (receiver_id, hour, total)
    SELECT b.user_id, NEW.created_ms / 3600000,
           COALESCE((SELECT t.total FROM like_hours t WHERE t.receiver_id = b.user_id AND t.hour < NEW.created_ms / 3600000
                     ORDER BY t.hour DESC LIMIT 1), 0) + NEW.n_likes
    FROM broadcasts b WHERE b.id = NEW.broadcast_id
    ON CONFLICT (receiver_id, hour) DO UPDATE SET total = total + NEW.n_likes;
  UPDATE like_hours SET total = total + NEW.n_likes
    WHERE receiver_id = (SELECT user_id FROM broadcasts WHERE id = NEW.broadcast_id) AND hour > NEW.created_ms / 3600000;
  INSERT INTO like_receivers (receiver_id, total)
    SELECT user_id, NEW.n_likes FROM broadcasts WHERE id = NEW.broadcast_id
    ON CONFLICT (receiver_id) DO UPDATE SET total = total + NEW.n_likes;
END;
)sql",
      // 29: totals kept as they are written, read instead of every row ever written: each
      // broadcast's count of comments people made (the enter notices not counted), and each
      // broadcaster's likes received from others per UTC day, both filled from the rows held;
      // the ledger of gold bars read by user and time. A room's latest comments and a viewer's
      // last enter notice in it are read from indexes of those rows alone, not by stepping
      // over every like the room holds (the index that served the count goes).
      R"sql(
DROP INDEX activities_comments_by_broadcast;
CREATE INDEX activities_comments ON activities(broadcast_id, id) WHERE kind = 'comment';
CREATE INDEX activities_enter_notices ON activities(broadcast_id, user_id) WHERE type = 'fixed_position_notify';
ALTER TABLE broadcasts ADD COLUMN n_comments INTEGER NOT NULL DEFAULT 0;
UPDATE broadcasts SET n_comments = (SELECT COUNT(*) FROM activities a WHERE a.broadcast_id = broadcasts.id
                                    AND a.kind = 'comment' AND a.type <> 'fixed_position_notify');
CREATE TABLE like_days (
  receiver_id INTEGER NOT NULL,
  day INTEGER NOT NULL,
  n_likes INTEGER NOT NULL,
  PRIMARY KEY (receiver_id, day)
) WITHOUT ROWID;
INSERT INTO like_days (receiver_id, day, n_likes)
  SELECT b.user_id, a.created_ms / 86400000, SUM(a.n_likes) FROM activities a JOIN broadcasts b ON b.id = a.broadcast_id
  WHERE a.kind = 'like' AND a.user_id <> b.user_id AND a.created_ms >= 0 GROUP BY 1, 2;
CREATE INDEX balance_entries_by_user ON balance_entries(user_id, created_ms, delta);
)sql",
      // 30: the photos a user commented on are read from an index of the comments by author, not
      // by stepping over every comment; the popular photos are read in the order of their
      // score from an index of it, not sorted whole for each page.
      R"sql(
CREATE INDEX photo_comments_by_user ON photo_comments(user_id, photo_id);
CREATE INDEX photos_by_popularity ON photos((n_likes + n_comments * 3 + n_watched), id);
)sql",
      // 31: what one user's calls leave stays bounded: a viewer keeps the playback statistics
      // of its last four viewings of a broadcast (BroadcastStore::kViewingsKept), and the
      // unpaid orders and snapshots that are forgotten after a while are found by their age.
      R"sql(
DELETE FROM viewer_leaves WHERE id IN (SELECT id FROM (SELECT id, ROW_NUMBER() OVER
  (PARTITION BY broadcast_id, user_id ORDER BY id DESC) AS newer FROM viewer_leaves) WHERE newer > 4);
CREATE INDEX viewer_leaves_by_viewer ON viewer_leaves(broadcast_id, user_id, id);
CREATE INDEX bar_purchases_unpaid ON bar_purchases(created_ms) WHERE status IN ('pending', 'failed');
CREATE INDEX broadcast_snapshots_by_age ON broadcast_snapshots(created_ms);
CREATE INDEX broadcast_snapshots_by_user ON broadcast_snapshots(user_id, created_ms);
)sql",
      // 32: a user's experience (gold bars spent) kept as it is spent, and the users counted
      // per experience and per level (level L from 100 L^2 points, at most 1000), so that where
      // a user stands among all is read from the counts below its level and within it, not from
      // every user's ledger; the new users' board read per day of joining from an index in its
      // order, not by sorting every user.
      R"sql(
ALTER TABLE users ADD COLUMN n_exp INTEGER NOT NULL DEFAULT 0;
UPDATE users SET n_exp = (SELECT COALESCE(-SUM(e.delta), 0) FROM balance_entries e WHERE e.user_id = users.id AND e.delta < 0);
CREATE TABLE experience_level_starts (level INTEGER PRIMARY KEY, start INTEGER NOT NULL UNIQUE);
WITH RECURSIVE l(level) AS (SELECT 0 UNION ALL SELECT level + 1 FROM l WHERE level < 1000)
  INSERT INTO experience_level_starts (level, start) SELECT level, 100 * level * level FROM l;
CREATE TABLE experience_counts (exp INTEGER PRIMARY KEY, n_users INTEGER NOT NULL);
CREATE TABLE experience_levels (level INTEGER PRIMARY KEY, n_users INTEGER NOT NULL);
INSERT INTO experience_counts (exp, n_users) SELECT n_exp, COUNT(*) FROM users GROUP BY n_exp;
INSERT INTO experience_levels (level, n_users)
  SELECT (SELECT s.level FROM experience_level_starts s WHERE s.start <= c.exp ORDER BY s.start DESC LIMIT 1), SUM(c.n_users)
  FROM experience_counts c GROUP BY 1;
CREATE TRIGGER experience_of_spending AFTER INSERT ON balance_entries WHEN NEW.delta < 0 BEGIN
  UPDATE users SET n_exp = n_exp - NEW.delta WHERE id = NEW.user_id;
END;
CREATE TRIGGER experience_counted_at_join AFTER INSERT ON users BEGIN
  INSERT INTO experience_counts (exp, n_users) VALUES (NEW.n_exp, 1)
    ON CONFLICT (exp) DO UPDATE SET n_users = n_users + 1;
  INSERT INTO experience_levels (level, n_users)
    VALUES ((SELECT level FROM experience_level_starts WHERE start <= NEW.n_exp ORDER BY start DESC LIMIT 1), 1)
    ON CONFLICT (level) DO UPDATE SET n_users = n_users + 1;
END;
CREATE TRIGGER experience_recounted AFTER UPDATE OF n_exp ON users WHEN NEW.n_exp <> OLD.n_exp BEGIN
  UPDATE experience_counts SET n_users = n_users - 1 WHERE exp = OLD.n_exp;
  DELETE FROM experience_counts WHERE exp = OLD.n_exp AND n_users <= 0;
  INSERT INTO experience_counts (exp, n_users) VALUES (NEW.n_exp, 1)
    ON CONFLICT (exp) DO UPDATE SET n_users = n_users + 1;
  UPDATE experience_levels SET n_users = n_users - 1
    WHERE level = (SELECT level FROM experience_level_starts WHERE start <= OLD.n_exp ORDER BY start DESC LIMIT 1);
  INSERT INTO experience_levels (level, n_users)
    VALUES ((SELECT level FROM experience_level_starts WHERE start <= NEW.n_exp ORDER BY start DESC LIMIT 1), 1)
    ON CONFLICT (level) DO UPDATE SET n_users = n_users + 1;
END;
CREATE TRIGGER experience_uncounted AFTER DELETE ON users BEGIN
  UPDATE experience_counts SET n_users = n_users - 1 WHERE exp = OLD.n_exp;
  DELETE FROM experience_counts WHERE exp = OLD.n_exp AND n_users <= 0;
  UPDATE experience_levels SET n_users = n_users - 1
    WHERE level = (SELECT level FROM experience_level_starts WHERE start <= OLD.n_exp ORDER BY start DESC LIMIT 1);
END;
CREATE INDEX users_new_by_likes ON users(created_ms / 86400000, n_like_received DESC, id);
)sql",
  };
  return all;
}

}  // namespace

int Schema::currentVersion() { return static_cast<int>(steps().size()); }

bool Schema::migrate(Database& db, std::string* error) { return migrateTo(db, currentVersion(), error); }

bool Schema::migrateTo(Database& db, int target, std::string* error) {
  target = std::min(target, currentVersion());
  try {
    const int version = db.userVersion();
    if (version > currentVersion()) {
      if (error) {
        *error = "the database has schema version " + std::to_string(version) + ", newer than this server's " +
                 std::to_string(currentVersion());
      }
      return false;
    }
    for (int next = version; next < target; ++next) {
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
