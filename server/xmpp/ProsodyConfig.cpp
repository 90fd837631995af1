/*
 * Builds the two texts that Prosody runs from: its configuration, and the Lua module that bounds
 * what clients may do. Both are plain strings made from settings and constants; writing them to
 * disk is up to the caller. They belong together: the configuration sets options whose names begin
 * with kwl_, and the module reads them by the same names. Text values pass through luaQuoted on
 * their way into the configuration, because Prosody reads that file as Lua.
 */
#include "server/xmpp/ProsodyConfig.h"

#include <cstdio>
#include <sstream>

namespace chat {

// Makes a Lua string literal, quotes included, so that a path or a domain cannot end the literal
// early or break the line it stands on. For example a"b becomes "a\"b", and an empty text becomes
// a pair of quotes. The result is complete: callers put it straight after the equals sign and add
// no quotes of their own.
std::string luaQuoted(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned so that bytes of 0x80 and above, such as those of UTF-8 letters, stay above
  // 0x20 in the comparison below; as signed characters they would be negative and be taken for
  // control characters.
  for (unsigned char c : text) {
    // The two characters that mean something inside a double-quoted Lua string: the quote would
    // close it, and a backslash would join with whatever follows it.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      // Room to spare: the largest value that gets here is 127, written as a backslash, three
      // digits and the closing zero, five bytes in all.
      char buf[8];
      // Lua reads up to three decimal digits after a backslash, so the zeros in front matter: a
      // newline followed by the digit 5 becomes \0105, read as byte 10 and then "5". Without the
      // padding it would be \105, which Lua reads as the letter i.
      std::snprintf(buf, sizeof buf, "\\%03d", c);
      out += buf;
    } else {
      // Bytes from 0x80 up are copied as they are, so UTF-8 text reaches Prosody unchanged.
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes the whole configuration, global options first and hosts after, and that order carries
// meaning: in Prosody's format an option after a VirtualHost or Component line belongs to that
// host alone. This is how storage_archive_item_limit can hold one number for users and another for
// rooms. A global option put below the VirtualHost line would stop applying to the rooms. The
// settings go in without a check of their own, so an empty folder or domain would be written as
// such.
std::string prosodyConfiguration(const ProsodySettings& s) {
  // Numbers are streamed bare and texts go through luaQuoted. Durations are converted where the
  // reader wants another unit: kwl_offline_kept_seconds is the number of days times 86400, so 14
  // days would be written as 1209600.
  std::ostringstream c;
  // Several paths here have to agree with ChatService. The log must be prosody.log in the same
  // folder, at a level that includes errors, because startProsody searches it for the message
  // about a port that cannot be opened. The plugins folder is where start() writes
  // mod_kwl_guard.lua, and the module's name in modules_enabled is that file name without "mod_"
  // and ".lua". The data folder is the one given to ChatAccounts, which writes the account records
  // there itself. Moving one of them means changing both sides.
  c << "-- Written by kwl-server at each start; changes here are lost.\n"
    << "run_as_root = true\n"
    << "daemonize = false\n"
    << "pidfile = " << luaQuoted(s.folder + "/prosody.pid") << "\n"
    << "data_path = " << luaQuoted(s.folder + "/data") << "\n"
    << "certificates = " << luaQuoted(s.folder) << "\n"
    << "plugin_paths = { " << luaQuoted(s.folder + "/plugins") << " }\n"
    << "log = { { levels = { min = \"info\" }, to = \"file\", filename = " << luaQuoted(s.folder + "/prosody.log")
    << " } }\n"
    << "interfaces = { " << luaQuoted(s.bindHost) << " }\n"
    << "c2s_ports = { " << s.clientPort << " }\n"
    << "component_ports = { }\n"
    << "s2s_ports = { }\nhttp_ports = { }\nhttps_ports = { }\nc2s_direct_tls_ports = { }\n"
    << "admins = { " << luaQuoted(s.adminJid) << " }\n"
    << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"ping\", \"offline\", \"mam\", \"carbons\", "
       "\"limits\", \"kwl_guard\" }\n"
    << "modules_disabled = { \"s2s\", \"tls\" }\n"
    << "authentication = \"internal_hashed\"\n"
    << "password_hash = \"SHA-256\"\n"
    // Sign-ins only by SCRAM (the streams are not encrypted, so PLAIN is not offered): the
    // client derives the key, and a wrong password costs the server a few hashes.
    << "c2s_require_encryption = false\nallow_unencrypted_plain_auth = false\n"
    << "c2s_timeout = " << kSignInSeconds << "\n"
    // Before signing in, a stanza is small (a sign-in's) and holds few elements; the guard sets
    // the elements' bound on each stream, and a user's own after sign-in.
    << "c2s_unauthed_stanza_size_limit = " << kUnsignedStanzaBytes << "\n"
    << "kwl_unsigned_elements = " << kUnsignedElements << "\n"
    << "kwl_stanza_elements = " << kStanzaElements << "\n"
    << "kwl_bind_seconds = " << kBindSeconds << "\n"
    << "kwl_sign_ins_per_minute = " << kSignInsPerMinute << "\n"
    << "kwl_connections_per_second = " << kConnectionsPerSecond << "\n"
    << "kwl_connections_burst = " << kConnectionsBurst << "\n"
    << "kwl_connections_per_address = " << kConnectionsPerAddress << "\n"
    << "kwl_all_connections_per_second = " << kAllConnectionsPerSecond << "\n"
    << "kwl_all_connections_burst = " << kAllConnectionsBurst << "\n"
    << "kwl_unsigned_connections = " << kUnsignedConnections << "\n"
    << "kwl_unsigned_stanzas = " << kUnsignedStanzas << "\n"
    << "kwl_stanzas_per_second = " << kStanzasPerSecond << "\n"
    << "kwl_stanzas_burst = " << kStanzasBurst << "\n"
    << "allow_registration = false\n"
    << "archive_expires_after = " << luaQuoted(kUserArchiveKept) << "\n"
    << "max_archive_query_results = 50\n"
    // Users' and rooms' archives live in SQLite: trimming one at its item bound deletes its
    // oldest rows, where the file store rewrites the whole archive for each new message.
    // So are the messages waiting for an absent user, counted per sender at each one.
    << "storage = { archive = \"sql\", muc_log = \"sql\", offline = \"sql\" }\n"
    << "sql = { driver = \"SQLite3\", database = \"archives.sqlite\" }\n"
    << "limits = { c2s = { rate = " << luaQuoted(kClientBytesPerSecond) << ", burst = \"8s\" } }\n"
    << "unlimited_jids = { " << luaQuoted(s.adminJid) << " }\n"
    << "kwl_admin_jid = " << luaQuoted(s.adminJid) << "\n"
    << "kwl_service_jid = " << luaQuoted(s.serviceJid) << "\n"
    << "kwl_user_host = " << luaQuoted(s.domain) << "\n"
    << "kwl_room_host = " << luaQuoted("conference." + s.domain) << "\n"
    << "kwl_max_text_characters = " << kMaxTextCharacters << "\n"
    << "kwl_max_text_bytes = " << kMaxTextStanzaBytes << "\n"
    << "kwl_texts_per_minute = " << kTextsPerMinute << "\n"
    << "kwl_sessions_per_account = " << kSessionsPerAccount << "\n"
    << "kwl_offline_per_sender = " << kOfflinePerSender << "\n"
    << "kwl_offline_kept_seconds = " << kOfflineKeptDays * 86400 << "\n"
    << "kwl_offline_all = " << kUserStoreItems << "\n"
    // What one client may send in one stanza; the clients bound a message's text and
    // extension well below it.
    << "c2s_stanza_size_limit = " << kStanzaSizeLimit << "\n"
    << "VirtualHost " << luaQuoted(s.domain) << "\n"
    // A user's archive and the messages waiting for them: at most this many each.
    << "  storage_archive_item_limit = " << kUserStoreItems << "\n"
    << "Component " << luaQuoted("conference." + s.domain) << " \"muc\"\n"
    << "  restrict_room_creation = \"admin\"\n"
    << "  muc_room_locking = false\n"
    << "  muc_room_default_members_only = true\n"
    << "  muc_room_default_persistent = true\n"
    << "  muc_room_default_public = false\n"
    // The room archive (kept four weeks) gives a member who was away what was said since
    // the newest message they kept, up to the history length.
    << "  modules_enabled = { \"muc_mam\", \"kwl_guard\" }\n"
    << "  muc_log_by_default = true\n"
    << "  muc_log_expires_after = \"4w\"\n"
    << "  storage_archive_item_limit = " << kRoomArchiveItems << "\n"
    << "  muc_room_default_history_length = " << kRoomHistoryLength << "\n"
    << "  max_history_messages = " << kRoomHistoryLength << "\n"
    << "  enforce_registered_nickname = true\n";
  // Both this text and the guard's are written out again at each start(), and once more for this
  // one when another port is picked, so a lasting change belongs in this function and not in the
  // file on disk.
  return c.str();
}

// Returns the Lua source of the module that Prosody loads on the user host and on the room host.
// One text serves both: after the shared archive budget it asks for the host type, and on the room
// component it sets up the room rules and returns. What stands below that return, connections,
// sign-ins, messages and offline texts included, is therefore set up on the user host only. Code
// meant for rooms has to go above it.
std::string guardModule() {
  // The raw string reaches Prosody character for character, so backslashes such as those in the
  // pattern that counts characters are Lua's and need no doubling here. The text must not contain
  // the closing mark, a parenthesis followed by lua and a quote, since that would end the C++
  // string early.
  return R"lua(-- Written by kwl-server at each start; changes here are lost.
local jid = require "util.jid";
local st = require "util.stanza";
local admin = module:get_option_string("kwl_admin_jid");
local service = module:get_option_string("kwl_service_jid");
local user_host = module:get_option_string("kwl_user_host");

-- Archive queries cost the server what reading the archive costs, and it serves everyone from
-- one thread: each user has a budget of processor time for them (`archive_burst` seconds at
-- once, refilled at `archive_share` of a second per second), and a query past it is refused
-- with "wait" until the budget is back. Both hosts (a user's own archive, the rooms') keep
-- their own budgets.
local archive_burst = module:get_option_number("kwl_archive_burst_seconds", 0.3);
local archive_share = module:get_option_number("kwl_archive_share", 0.05);
-- All users together have one budget too (shared by both hosts), so that many accounts asking
-- at once hold the server no longer than one would: `all_burst` seconds at once, refilled at
-- `all_share` of a second per second.
local all_burst = module:get_option_number("kwl_archive_all_burst_seconds", 0.02);
local all_share = module:get_option_number("kwl_archive_all_share", 0.15);
local archive_pause = module:get_option_number("kwl_archive_pause_seconds", 0.5);
local archive_spent = {}; -- bare JID -> { debt = processor seconds, at = wall clock }
local archive_users = 0;
local wall = require "util.time".now;
local timer = require "util.timer";

-- What a connection writes next is read only `seconds` from now (or later, when a longer pause
-- is already asked). The pause begins once the read at hand is handled, which sets a pause of
-- its own for the bytes limit.
local function pause_reading(session, seconds)
  session.kwl_paused_until = math.max(session.kwl_paused_until or 0, wall() + seconds);
  if session.kwl_pausing or not session.conn then return; end
  session.kwl_pausing = true;
  local conn = session.conn;
  timer.add_task(0, function()
    session.kwl_pausing = nil;
    local left = (session.kwl_paused_until or 0) - wall();
    if left > 0 and session.conn == conn and conn.pausefor then conn:pausefor(math.min(left, 30)); end
  end);
end
local all_spent = prosody.kwl_archive_spent;
if not all_spent then
  all_spent = { debt = 0, at = wall() };
  prosody.kwl_archive_spent = all_spent;
end
local function bounded_archive_work(handlers, event_name, event)
  local user = jid.bare(event.stanza.attr.from);
  if user == admin then return handlers(event_name, event); end
  local now = wall();
  local spent = archive_spent[user];
  if not spent then
    archive_users = archive_users + 1;
    if archive_users > 100000 then archive_spent, archive_users = {}, 1; end
    spent = { debt = 0, at = now };
    archive_spent[user] = spent;
  end
  spent.debt = math.max(0, spent.debt - (now - spent.at) * archive_share);
  spent.at = now;
  all_spent.debt = math.max(0, all_spent.debt - (now - all_spent.at) * all_share);
  all_spent.at = now;
  if spent.debt >= archive_burst or all_spent.debt >= all_burst then
    event.origin.send(st.error_reply(event.stanza, "wait", "resource-constraint",
                                     "too many archive queries; ask again in a moment"));
    -- Refusing costs something too: what the connection writes next is read only after a
    -- pause, so one who asks flat out is refused a few times a second, not thousands.
    pause_reading(event.origin, archive_pause);
    return true;
  end
  -- The work is counted in the processor time it takes (not in time the machine gave others).
  local started = os.clock();
  local result = handlers(event_name, event);
  local cost = os.clock() - started;
  spent.debt = spent.debt + cost;
  all_spent.debt = all_spent.debt + cost;
  return result;
end

if module:get_host_type() == "component" then
  module:wrap_event("iq-set/bare/urn:xmpp:mam:2:query", bounded_archive_work);
  module:wrap_event("iq-get/bare/urn:xmpp:mam:2:query", bounded_archive_work);
  -- A member's client asks the room's archive for what it missed; the room hands no history
  -- on entering, so entering costs no archive reading.
  module:hook("muc-get-history", function(event)
    event.maxstanzas = 0;
  end, 100);

  -- In the rooms of the back end, a member appears under their own user name and nothing
  -- else: only the back end's account registers a nickname, and a member enters or stays
  -- only with the nickname that is their user name on this server.
  module:hook("iq/bare/jabber:iq:register:query", function(event)
    if jid.bare(event.stanza.attr.from) == admin then return; end
    event.origin.send(st.error_reply(event.stanza, "cancel", "not-allowed", "nicknames are given by the server"));
    return true;
  end, 100);

  local function own_nickname(event)
    local stanza = event.stanza;
    local from = jid.bare(stanza.attr.from);
    if from == admin then return; end
    local occupant = event.dest_occupant or event.occupant;
    local node, host = jid.split(from);
    if occupant and node and host == user_host and jid.resource(occupant.nick) == node then return; end
    event.origin.send(st.error_reply(stanza, "cancel", "not-acceptable", "a member's nickname is their user name",
                                     event.room.jid));
    return true;
  end
  module:hook("muc-occupant-pre-join", own_nickname, 100);
  module:hook("muc-occupant-pre-change", own_nickname, 100);
  return;
end

module:wrap_event("iq-set/self/urn:xmpp:mam:2:query", bounded_archive_work);
module:wrap_event("iq-get/self/urn:xmpp:mam:2:query", bounded_archive_work);

-- On the user host: the back end ends every session of an account it shut (whose record no
-- longer opens with any password), by <end-sessions xmlns="urn:kwl:admin" user="..."/> sent
-- from its own account; anyone else is refused.
module:hook("iq-set/host/urn:kwl:admin:end-sessions", function(event)
  local origin, stanza = event.origin, event.stanza;
  if origin.type ~= "c2s" or jid.bare(stanza.attr.from) ~= admin then
    origin.send(st.error_reply(stanza, "auth", "forbidden", "only the server ends sessions"));
    return true;
  end
  local user = stanza.tags[1].attr.user;
  local account = user and prosody.hosts[module.host].sessions[user];
  if account and account.sessions then
    for _, session in pairs(account.sessions) do
      session:close({ condition = "not-authorized", text = "this account is closed" });
    end
  end
  origin.send(st.reply(stanza));
  return true;
end);

-- On the user host: what a user's own connection sends, before it is routed anywhere.
local max_characters = module:get_option_number("kwl_max_text_characters", 2000);
local max_bytes = module:get_option_number("kwl_max_text_bytes", 16384);
local per_minute = module:get_option_number("kwl_texts_per_minute", 60);
local max_sessions = module:get_option_number("kwl_sessions_per_account", 3);
local offline_per_sender = module:get_option_number("kwl_offline_per_sender", 200);
local offline_kept = module:get_option_number("kwl_offline_kept_seconds", 14 * 86400);
local room_host = module:get_option_string("kwl_room_host");

-- A count of what each user did in the current minute: true once past `limit` (by default
-- `per_minute`).
local function minute_counter(limit)
  limit = limit or per_minute;
  local sent = {}; -- bare JID -> { start = seconds, n = stanzas since }
  local tracked = 0;
  return function(user)
    local now = os.time();
    local count = sent[user];
    if count and now - count.start < 60 then
      if count.n >= limit then return true; end
      count.n = count.n + 1;
      return false;
    end
    if not count then
      tracked = tracked + 1;
      if tracked > 100000 then sent, tracked = {}, 1; end
    end
    sent[user] = { start = now, n = 1 };
    return false;
  end
end
local over_rate = minute_counter();
local over_presence_rate = minute_counter();

local function characters(text)
  local _, n = text:gsub("[^\128-\191]", "");
  return n;
end

local function refuse(event, kind, condition, text)
  local stanza = event.stanza;
  if stanza.attr.type ~= "error" then event.origin.send(st.error_reply(stanza, kind, condition, text)); end
  return true;
end

-- What a user's message may carry: its text and the program's extension (text only). Anything
-- else (an archive's result, a forwarded message, a stamp, an id the server or an archive
-- would add, at any depth) is taken out before the message goes anywhere.
local function only_text_and_extension(tag)
  if tag.name == "body" and (tag.attr.xmlns == nil or tag.attr.xmlns == "jabber:client") then
    tag:maptags(function() return nil; end);
    return tag;
  end
  if tag.name == "ext" and tag.attr.xmlns == "urn:kwl:im" then
    tag:maptags(function() return nil; end);
    return tag;
  end
  return nil;
end

local function from_user(event)
  local origin, stanza = event.origin, event.stanza;
  if origin.type ~= "c2s" then return; end
  local user = jid.bare(stanza.attr.from);
  if user == admin or user == service then return; end
  -- A user's program never sends an error: one written by hand would only pose as a refusal.
  if stanza.attr.type == "error" then return true; end
  local to = jid.bare(stanza.attr.to);
  local node, host = jid.split(to);
  if host == user_host and to ~= user and to ~= service then
    -- A one-to-one text goes through the back end, which relays it; nothing else reaches
    -- another user directly.
    return refuse(event, "cancel", "not-allowed", "texts to another user go through the server");
  end
  if host == room_host and jid.resource(stanza.attr.to) then
    -- Nor through a room: a text to one of its members (an occupant, not the room) would reach
    -- them past the server too.
    return refuse(event, "cancel", "not-allowed", "texts to another user go through the server");
  end
  -- The time, the archive and the sender of a message are the room's or the server's word,
  -- never the sender's.
  stanza:maptags(only_text_and_extension);
  local body = stanza:get_child_text("body");
  -- Every message counts, with a text or without.
  if (body and characters(body) > max_characters) or #tostring(stanza) > max_bytes then
    return refuse(event, "modify", "policy-violation", "a text has at most " .. max_characters .. " characters");
  end
  if over_rate(user) then
    return refuse(event, "wait", "policy-violation", "at most " .. per_minute .. " texts a minute");
  end
end
module:hook("pre-message/bare", from_user, 100);
module:hook("pre-message/full", from_user, 100);
module:hook("pre-message/host", from_user, 100);

-- What a user's connection may ask, and of whom: the program asks its own archive (and its
-- session and contact list when signing in), pings the server, and asks a room's archive.
-- Anything else (another namespace, another user's account or session, a room's occupant)
-- is refused before it costs the server any work or reaches anyone.
local asked = {
  self = { ["urn:xmpp:mam:2"] = "query", ["urn:ietf:params:xml:ns:xmpp-session"] = "session",
           ["jabber:iq:roster"] = "query" },
  host = { ["urn:xmpp:ping"] = "ping", ["urn:ietf:params:xml:ns:xmpp-session"] = "session" },
  room = { ["urn:xmpp:mam:2"] = "query" },
};
local function user_question(event)
  local origin, stanza = event.origin, event.stanza;
  if origin.type ~= "c2s" then return; end
  local kind = stanza.attr.type;
  local user = jid.bare(stanza.attr.from);
  if user == admin or user == service then return; end
  local to = stanza.attr.to;
  local node, host, resource = jid.split(to);
  if kind ~= "get" and kind ~= "set" then
    -- Answers (results and errors) go only to who may ask a user something: the server, a
    -- room, or the user's own account. Nobody else asks users questions, so an answer to
    -- anyone else is dropped.
    if event.to_self or to == nil or to == user_host or jid.bare(to) == user then return; end
    if host == room_host and not resource then return; end
    return true;
  end
  local whom;
  if event.to_self then
    whom = "self";
  elseif to == user_host then
    whom = "host";
  elseif node and host == room_host and not resource then
    whom = "room";
  end
  local payload = stanza.tags[1];
  local name = whom and payload and asked[whom][payload.attr.xmlns];
  if name and name == payload.name then return; end
  origin.send(st.error_reply(stanza, "cancel", "service-unavailable", "not served here"));
  return true;
end
module:hook("pre-iq/bare", user_question, 100);
module:hook("pre-iq/full", user_question, 100);
module:hook("pre-iq/host", user_question, 100);

-- A user's presence goes to their own account (announcing the connection) or to a room they
-- enter or leave, never straight to another user. It carries the room's entry request and
-- nothing more (no status, no other child), and presences count toward a bound a minute of
-- their own: past it, they are dropped.
local muc_ns = "http://jabber.org/protocol/muc";
local max_presence_bytes = 1024;
local function only_room_entry(tag)
  if tag.name ~= "x" or tag.attr.xmlns ~= muc_ns then return nil; end
  tag:maptags(function(child)
    if child.name ~= "history" then return nil; end
    child:maptags(function() return nil; end);
    return child;
  end);
  return tag;
end
-- A connection's first entry into each room it is a member of is its own work, not a flood:
-- it does not count toward the bound (a member of many groups enters them all at each sign-in).
-- Entering again, leaving, and entering rooms the user is no member of all count.
local max_rooms_per_connection = module:get_option_number("kwl_rooms_per_connection", 5000);
local function first_entry_of_own_room(origin, stanza, user)
  if stanza.attr.type ~= nil then return false; end
  local room_jid = jid.bare(stanza.attr.to);
  local entered = origin.kwl_entered;
  if not entered then
    entered = { n = 0 };
    origin.kwl_entered = entered;
  end
  if entered[room_jid] or entered.n >= max_rooms_per_connection then return false; end
  local rooms = prosody.hosts[room_host] and prosody.hosts[room_host].modules.muc;
  local room = rooms and rooms.get_room_from_jid(room_jid);
  local affiliation = room and room:get_affiliation(user);
  if affiliation ~= "member" and affiliation ~= "admin" and affiliation ~= "owner" then return false; end
  entered[room_jid] = true;
  entered.n = entered.n + 1;
  return true;
end
local stanza_errors = "urn:ietf:params:xml:ns:xmpp-stanzas";
local function user_presence(event)
  local origin, stanza = event.origin, event.stanza;
  if origin.type ~= "c2s" then return; end
  local user = jid.bare(stanza.attr.from);
  if user == admin or user == service then return; end
  local kind = stanza.attr.type;
  if kind ~= nil and kind ~= "unavailable" then return true; end
  if not event.to_self then
    local node, host, resource = jid.split(stanza.attr.to);
    if not (node and host == room_host and resource) then return true; end
  end
  stanza:maptags(only_room_entry);
  if #tostring(stanza) > max_presence_bytes then return true; end
  if not event.to_self and first_entry_of_own_room(origin, stanza, user) then return; end
  if over_presence_rate(user) then
    -- A refused room entry is answered, as the room would answer it, so that the client
    -- enters again later.
    if not event.to_self and kind == nil then
      origin.send(st.presence({ type = "error", from = stanza.attr.to, to = stanza.attr.from })
        :tag("error", { type = "wait" }):tag("resource-constraint", { xmlns = stanza_errors }));
    end
    return true;
  end
end
module:hook("pre-presence/bare", user_presence, 90);
module:hook("pre-presence/full", user_presence, 90);
module:hook("pre-presence/host", user_presence, 90);

-- The program keeps no contact list on the messaging server: a user's roster changes and
-- presence subscriptions (each kept in someone's roster, so one user could fill everyone's)
-- are refused.
module:hook("iq/self/jabber:iq:roster:query", function(event)
  if event.stanza.attr.type ~= "set" or jid.bare(event.stanza.attr.from) == admin then return; end
  event.origin.send(st.error_reply(event.stanza, "cancel", "not-allowed", "no contact list is kept here"));
  return true;
end, 100);
local subscription = { subscribe = true, subscribed = true, unsubscribe = true, unsubscribed = true };
local function no_subscriptions(event)
  if event.origin.type == "c2s" and subscription[event.stanza.attr.type] then return true; end
end
module:hook("pre-presence/bare", no_subscriptions, 100);
module:hook("pre-presence/full", no_subscriptions, 100);
module:hook("pre-presence/host", no_subscriptions, 100);

-- Sessions: an account signs in from its device under one resource (a new session under the
-- same one replaces the old); a few more are allowed, no more. Every signed-in connection
-- counts, from the moment it signs in: past the bound, a new sign-in closes the account's oldest
-- connection that has not bound a resource yet. A connection
-- that binds no resource within `bind_within` seconds of signing in is closed.
local bind_within = module:get_option_number("kwl_bind_seconds", 10);
local signed_in = {}; -- username -> { [session] = when it signed in }
local function close_later(session, condition, text)
  -- Not within the sign-in's own handling, which goes on with the session after this event.
  timer.add_task(0, function()
    if session.type == "c2s_unbound" or session.type == "c2s" or session.type == "c2s_unauthed" then
      session:close({ condition = condition, text = text });
    end
  end);
end
local sign_ins_per_minute = module:get_option_number("kwl_sign_ins_per_minute", 10);
local over_sign_ins = minute_counter(sign_ins_per_minute);
local function live(session) return session.type == "c2s_unbound" or session.type == "c2s"; end
module:hook("authentication-success", function(event)
  local session = event.session;
  local user = session.username;
  local bare = user .. "@" .. session.host;
  if bare == admin or bare == service then return; end
  -- Each sign-in costs the server what the session then does at once (entering every room,
  -- catching up): an account signs in at most `sign_ins_per_minute` times a minute.
  if over_sign_ins(user) then
    close_later(session, "policy-violation", "at most " .. sign_ins_per_minute .. " sign-ins a minute");
    return;
  end
  local mine = signed_in[user];
  if not mine then
    mine = setmetatable({}, { __mode = "k" });
    signed_in[user] = mine;
  end
  local n, oldest, oldest_at = 0, nil, nil;
  for other, at in pairs(mine) do
    if not live(other) then
      mine[other] = nil;
    else
      n = n + 1;
      if other.type == "c2s_unbound" and (not oldest_at or at < oldest_at) then oldest, oldest_at = other, at; end
    end
  end
  -- Past the bound, the oldest connection still without a resource makes room. With all of
  -- them bound, this one may only take the resource of one of them (which it then replaces;
  -- the bind below refuses any other), so an account holds at most one connection more than
  -- the bound, and that one for `bind_within` seconds.
  if n >= max_sessions and oldest then
    mine[oldest] = nil;
    close_later(oldest, "resource-constraint", "at most " .. max_sessions .. " sessions per account");
  end
  mine[session] = wall();
  timer.add_task(bind_within, function()
    if session.type == "c2s_unbound" then
      session:close({ condition = "policy-violation", text = "no resource bound in time" });
    end
  end);
end, 100);
module:hook("pre-resource-bind", function(event)
  local session = event.session;
  local bare = session.username .. "@" .. session.host;
  if bare == admin or bare == service then return; end
  local account = prosody.hosts[module.host].sessions[session.username];
  if not account or not account.sessions then return; end
  local others = 0;
  for resource in pairs(account.sessions) do
    if resource ~= event.resource then others = others + 1; end
  end
  if others >= max_sessions then
    event.error = { type = "wait", condition = "resource-constraint",
                    text = "at most " .. max_sessions .. " sessions per account" };
    return false;
  end
end, 100);

-- Connections, before anyone signs in. What a connection costs the server before it signs in
-- is bounded: each address opens at most `per_second` new connections a second (`burst` at
-- once) and holds at most `per_address` open; all addresses together open at most
-- `all_per_second` a second (`all_burst` at once), and at most `unsigned_max` connections that
-- have not signed in are held (each closed after c2s_timeout; past the bound, the oldest goes).
-- A connection past a rate or its address's bound is closed before the server reads a byte of
-- it. A connection tries to sign in at most twice; sign-ins
-- are offered only by SCRAM, where the client derives the key.
local per_second = module:get_option_number("kwl_connections_per_second", 10);
local burst = module:get_option_number("kwl_connections_burst", 30);
local per_address = module:get_option_number("kwl_connections_per_address", 100);
local all_per_second = module:get_option_number("kwl_all_connections_per_second", 100);
local all_burst = module:get_option_number("kwl_all_connections_burst", 200);
local unsigned_max = module:get_option_number("kwl_unsigned_connections", 500);
local attempts_per_connection = 2;
local function take(bucket, rate, size, now)
  bucket.tokens = math.min(size, bucket.tokens + (now - bucket.at) * rate);
  bucket.at = now;
  if bucket.tokens < 1 then return false; end
  bucket.tokens = bucket.tokens - 1;
  return true;
end
local gate = prosody.kwl_gate;
if not gate then
  -- `waiting`: connections in the order they came, from `head` to `tail` (those that signed in
  -- or closed meanwhile are skipped when reached).
  gate = { addresses = {}, n = 0, admitted = {}, unsigned = 0, all = { tokens = all_burst, at = wall() },
           waiting = {}, head = 1, tail = 1 };
  prosody.kwl_gate = gate;
  -- Those at the head of the queue that are no longer waiting leave it (the rest as they reach
  -- it; each waits at most c2s_timeout).
  function gate.prune()
    while gate.head < gate.tail do
      local first = gate.admitted[gate.waiting[gate.head]];
      if first and first.unsigned then break; end
      gate.waiting[gate.head] = nil;
      gate.head = gate.head + 1;
    end
  end
  local function bound(listener)
    if listener.kwl_bounded then return; end
    listener.kwl_bounded = true;
    local onconnect, ondisconnect = listener.onconnect, listener.ondisconnect;
    listener.onconnect = function(conn)
      local ip = conn:ip() or "";
      local now = wall();
      local address = gate.addresses[ip];
      if not address then
        if gate.n >= 100000 then
          for other, entry in pairs(gate.addresses) do
            if entry.open == 0 then gate.addresses[other] = nil; gate.n = gate.n - 1; end
          end
        end
        address = { open = 0, tokens = burst, at = now };
        gate.addresses[ip] = address;
        gate.n = gate.n + 1;
      end
      if address.open >= per_address
          or not take(address, per_second, burst, now) or not take(gate.all, all_per_second, all_burst, now) then
        -- The network layer reads from the connection right after this: it is closed on the
        -- next turn, with no session, so what it wrote is never parsed.
        timer.add_task(0, function() conn:close(); end);
        return;
      end
      -- With too many connections not signed in, the oldest of them makes room: one who holds
      -- many cannot keep a newcomer, who signs in within moments, from signing in.
      while gate.unsigned >= unsigned_max and gate.head < gate.tail do
        local oldest = gate.waiting[gate.head];
        gate.waiting[gate.head] = nil;
        gate.head = gate.head + 1;
        local entry = gate.admitted[oldest];
        if entry and entry.unsigned then
          entry.unsigned = false;
          gate.unsigned = gate.unsigned - 1;
          timer.add_task(0, function() oldest:close(); end);
        end
      end
      address.open = address.open + 1;
      gate.unsigned = gate.unsigned + 1;
      gate.admitted[conn] = { ip = ip, unsigned = true };
      gate.waiting[gate.tail] = conn;
      gate.tail = gate.tail + 1;
      return onconnect(conn);
    end
    listener.ondisconnect = function(conn, err)
      local entry = gate.admitted[conn];
      if entry then
        gate.admitted[conn] = nil;
        local address = gate.addresses[entry.ip];
        if address then address.open = address.open - 1; end
        if entry.unsigned then gate.unsigned = gate.unsigned - 1; end
        gate.prune();
      end
      return ondisconnect(conn, err);
    end
  end
  -- The client port's listener, once the network module has registered it.
  local service = require "core.portmanager".get_service("c2s");
  if service then bound(service.listener); end
  module:hook_global("service-added", function(event)
    if event.name == "c2s" then bound(event.service.listener); end
  end);
end
module:hook("authentication-success", function(event)
  local entry = event.session.conn and gate.admitted[event.session.conn];
  if entry and entry.unsigned then
    entry.unsigned = false;
    gate.unsigned = gate.unsigned - 1;
  end
  gate.prune();
end, 200);
-- Stanzas in, per client connection: before signing in, at most `unsigned_stanzas` (a sign-in
-- takes two a try), then the connection is closed; after, `stanzas_per_second` a second with
-- `stanzas_burst` at once (a sign-in enters every room and catches each up), past which the
-- connection is read again only once it is back within the rate. The bytes limit alone lets a
-- connection write hundreds of small stanzas a second, each a turn of the server's one thread.
local unsigned_stanzas = module:get_option_number("kwl_unsigned_stanzas", 8);
local stanzas_per_second = module:get_option_number("kwl_stanzas_per_second", 20);
local stanzas_burst = module:get_option_number("kwl_stanzas_burst", 500);
if not gate.counting then
  gate.counting = true;
  require "util.filters".add_filter_hook(function(session)
    if session.type ~= "c2s_unauthed" then return; end
    local unsigned, tokens, at = 0, stanzas_burst, wall();
    require "util.filters".add_filter(session, "stanzas/in", function(stanza)
      if session.type == "c2s_unauthed" then
        unsigned = unsigned + 1;
        if unsigned > unsigned_stanzas then
          session:close({ condition = "policy-violation", text = "too much written before signing in" });
          return nil;
        end
        return stanza;
      end
      local user = session.username and (session.username .. "@" .. session.host);
      if user == admin or user == service then return stanza; end
      local now = wall();
      tokens = math.min(stanzas_burst, tokens + (now - at) * stanzas_per_second) - 1;
      at = now;
      if tokens < 0 then pause_reading(session, -tokens / stanzas_per_second); end
      return stanza;
    end);
  end);
end
-- Elements in one stanza (the program's hold a few dozen at most): parsing a deep or wide one
-- costs the server's thread in proportion, before any bound on what it says. Prosody takes no
-- bound from its configuration here: it is set on each new stream (as it opens, before the
-- next element is read), and for a signed-in user after Prosody's own handling of the sign-in,
-- which lifts it.
local unsigned_elements = module:get_option_number("kwl_unsigned_elements", 32);
local stanza_elements = module:get_option_number("kwl_stanza_elements", 100);
module:hook("stream-features", function(event)
  local session = event.origin;
  if session.type == "c2s_unauthed" and session.stream then
    session.stream:set_stanza_size_limit(session.stanza_size_limit, unsigned_elements);
  end
end, 1000);
module:hook("authentication-success", function(event)
  local session = event.session;
  local user = session.username .. "@" .. session.host;
  if user == admin or user == service or not session.stream then return; end
  session.stream:set_stanza_size_limit(session.stanza_size_limit, stanza_elements);
end, -10);
module:hook("stanza/urn:ietf:params:xml:ns:xmpp-sasl:auth", function(event)
  local session = event.origin;
  if session.type ~= "c2s_unauthed" then return; end
  session.kwl_attempts = (session.kwl_attempts or 0) + 1;
  if session.kwl_attempts > attempts_per_connection then
    session.send(st.stanza("failure", { xmlns = "urn:ietf:params:xml:ns:xmpp-sasl" }):tag("temporary-auth-failure"));
    session:close({ condition = "policy-violation", text = "too many sign-in attempts on one connection" });
    return true;
  end
end, 100);

-- A user's own archive keeps what the program asks of it: the texts the back end relays to
-- the user, and the customer-service account's answers. What the user sends is not kept there,
-- and the back end's own accounts keep no archive of what they send (nothing reads it).
module:hook("archive-should-store", function(event)
  local from = jid.bare(event.stanza.attr.from);
  if from ~= admin and from ~= service then return false; end
end, 10);
do
  local archive_prefs = module:open_store("archive_prefs");
  local archives = module:open_store("archive", "archive");
  for _, account in ipairs({ admin, service }) do
    local node = jid.split(account);
    if node then
      archive_prefs:set(node, { [false] = false });
      archives:delete(node);
    end
  end
end

-- Messages waiting for an absent user, kept in the offline store under their sender (the user
-- the back end relays for, the back end for its own notices, or the sender itself): at most
-- `offline_per_sender` from one sender, and at most `offline_all` in all. Past either, the
-- oldest of that sender (or, when the whole is full, of the sender with the most waiting)
-- makes room, so that a flood pushes out only its own texts, never a friend's. The counts are
-- read from the store. What waited longer than `offline_kept` is deleted.
local offline = module:open_store("offline", "archive");
local offline_all = module:get_option_number("kwl_offline_all", 1000);
module:hook("message/offline/handle", function(event)
  local stanza = event.stanza;
  local sender = jid.bare(stanza.attr.from);
  if sender == admin then
    local ext = stanza:get_child("ext", "urn:kwl:im");
    sender = ext and ext.attr.sender or admin;
  end
  local addressee = event.username;
  local summary = offline:summary(addressee);
  local counts = summary and summary.counts or {};
  local all, most, largest = 0, nil, 0;
  for with, n in pairs(counts) do
    all = all + n;
    if n > largest then most, largest = with, n; end
  end
  -- The oldest `n` waiting from `with` are deleted.
  local function drop_oldest(with, n)
    if n <= 0 then return; end
    local items = offline:find(addressee, { with = with, limit = n });
    local keys = {};
    for key in items or function() end do keys[#keys + 1] = key; end
    if #keys > 0 then offline:delete(addressee, { ids = keys }); end
  end
  local mine = counts[sender] or 0;
  if mine >= offline_per_sender then
    drop_oldest(sender, mine - offline_per_sender + 1);
    counts[sender] = offline_per_sender - 1;
    all = all - (mine - offline_per_sender + 1);
  end
  if all >= offline_all and most then drop_oldest(most, all - offline_all + 1); end
  local ok = offline:append(addressee, nil, stanza, os.time(), sender);
  if not ok then return false; end
  return true;
end, 10);
-- Messages an earlier configuration kept in the file store wait on in the database.
pcall(function()
  local files = require "core.storagemanager".load_driver(module.host, "internal");
  local earlier = files and files:open("offline", "archive");
  if not earlier then return; end
  for username in earlier:users() do
    local items = earlier:find(username);
    for _, stanza, when, with in items or function() end do
      offline:append(username, nil, stanza, when, with ~= "" and with or admin);
    end
    earlier:delete(username);
  end
end);
module:add_timer(60, function()
  local cutoff = os.time() - offline_kept;
  for username in offline:users() do offline:delete(username, { ["end"] = cutoff }); end
  return 3600;
end);
)lua";
}

}  // namespace chat
