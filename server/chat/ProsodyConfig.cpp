/*
 * Builds two texts for the Prosody server: its configuration, and a Lua module that limits what
 * clients may send and which nickname they bear in rooms. The kwl_ options tie them together:
 * prosodyConfiguration writes them and guardModule's text reads them, so a name must be the same
 * in both. The configuration enables the module as kwl_guard on the user host and again on the
 * room component, and the module picks its hooks by the kind of host. Both functions only return
 * text; placing it on disk is the caller's part.
 */
#include "server/chat/ProsodyConfig.h"

#include <cstdio>
#include <sstream>

namespace chat {

// Makes a Lua string literal, quotes included, so a quote or line break in a setting cannot end
// the string early. Bytes from 0x80 up pass unchanged, which keeps UTF-8 whole.
std::string luaQuoted(const std::string& text) {
  std::string out = "\"";
  // Unsigned, because where char is signed a UTF-8 byte would be negative, fall below 0x20 and be
  // escaped as a negative number.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      // Lua reads up to three decimal digits after the backslash, so all three are written: a line
      // break followed by "5" gives \0105, while \105 would read as the letter i.
      std::snprintf(buf, sizeof buf, "\\%03d", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Order matters: Prosody applies what follows a VirtualHost or Component line to that host alone,
// so an option for the whole server belongs above the first of them.
std::string prosodyConfiguration(const ProsodySettings& s) {
  std::ostringstream c;
  // The empty port lists keep Prosody from opening its default ports, leaving clientPort. The
  // admin JID appears three times for one account: as admin it may create rooms, it is exempt from
  // the byte rate, and the guard module lets it through; the three must agree.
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
    << "c2s_require_encryption = false\nallow_unencrypted_plain_auth = true\n"
    << "allow_registration = false\n"
    << "archive_expires_after = " << luaQuoted(kUserArchiveKept) << "\n"
    << "max_archive_query_results = 50\n"
    << "limits = { c2s = { rate = " << luaQuoted(kClientBytesPerSecond) << ", burst = \"8s\" } }\n"
    << "unlimited_jids = { " << luaQuoted(s.adminJid) << " }\n"
    << "kwl_admin_jid = " << luaQuoted(s.adminJid) << "\n"
    << "kwl_service_jid = " << luaQuoted(s.serviceJid) << "\n"
    << "kwl_user_host = " << luaQuoted(s.domain) << "\n"
    << "kwl_max_text_characters = " << kMaxTextCharacters << "\n"
    << "kwl_max_text_bytes = " << kMaxTextStanzaBytes << "\n"
    << "kwl_texts_per_minute = " << kTextsPerMinute << "\n"
    // What one client may send in one stanza; the clients bound a message's text and
    // extension well below it.
    << "c2s_stanza_size_limit = " << kStanzaSizeLimit << "\n"
    << "VirtualHost " << luaQuoted(s.domain) << "\n"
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
    << "  muc_room_default_history_length = " << kRoomHistoryLength << "\n"
    << "  max_history_messages = " << kRoomHistoryLength << "\n"
    << "  enforce_registered_nickname = true\n";
  return c.str();
}

// On the room component the module hooks registration and nicknames, then returns, so everything
// after that runs on the user host only. A hook that returns true ends the handling of a stanza;
// one that returns nothing lets it go on. Ending the sessions of a user who has none is answered
// as a success too.
std::string guardModule() {
  // The raw string hands backslashes to Lua untouched, as \128-\191 needs: those are UTF-8
  // continuation bytes, so "é" counts as one character. from_user strips delay stamps before
  // looking for a body, so stanzas without text lose them too. A user's minute starts with their
  // first text: with a limit of 3, the fourth within 60 seconds is refused, and refused texts are
  // not counted. Texts to oneself skip the rate but not the length limits. The table of counts
  // starts afresh past 100000 users, which bounds its memory. An error stanza is dropped without
  // an error in return, as XMPP requires.
  return R"lua(-- Written by kwl-server at each start; changes here are lost.
local jid = require "util.jid";
local st = require "util.stanza";
local admin = module:get_option_string("kwl_admin_jid");
local service = module:get_option_string("kwl_service_jid");
local user_host = module:get_option_string("kwl_user_host");

if module:get_host_type() == "component" then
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

local sent = {}; -- bare JID -> { start = seconds, n = texts since }
local tracked = 0;
local function over_rate(user)
  local now = os.time();
  local count = sent[user];
  if count and now - count.start < 60 then
    if count.n >= per_minute then return true; end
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

local function characters(text)
  local _, n = text:gsub("[^\128-\191]", "");
  return n;
end

local function refuse(event, kind, condition, text)
  local stanza = event.stanza;
  if stanza.attr.type ~= "error" then event.origin.send(st.error_reply(stanza, kind, condition, text)); end
  return true;
end

local function from_user(event)
  local origin, stanza = event.origin, event.stanza;
  if origin.type ~= "c2s" then return; end
  local user = jid.bare(stanza.attr.from);
  if user == admin then return; end
  local to = jid.bare(stanza.attr.to);
  local node, host = jid.split(to);
  if host == user_host and to ~= user and to ~= service then
    -- A one-to-one text goes through the back end, which relays it; nothing else reaches
    -- another user directly.
    return refuse(event, "cancel", "not-allowed", "texts to another user go through the server");
  end
  -- The time of a message is the room's or the server's, never the sender's word.
  stanza:remove_children("delay", "urn:xmpp:delay");
  stanza:remove_children("x", "jabber:x:delay");
  local body = stanza:get_child_text("body");
  if not body then return; end
  if characters(body) > max_characters or #tostring(stanza) > max_bytes then
    return refuse(event, "modify", "policy-violation", "a text has at most " .. max_characters .. " characters");
  end
  if to ~= user and over_rate(user) then
    return refuse(event, "wait", "policy-violation", "at most " .. per_minute .. " texts a minute");
  end
end
module:hook("pre-message/bare", from_user, 100);
module:hook("pre-message/full", from_user, 100);
module:hook("pre-message/host", from_user, 100);
)lua";
}

}  // namespace chat
