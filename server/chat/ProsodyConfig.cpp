#include "server/chat/ProsodyConfig.h"

#include <cstdio>
#include <sstream>

namespace chat {

std::string luaQuoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03d", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string prosodyConfiguration(const ProsodySettings& s) {
  std::ostringstream c;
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
    << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"ping\", \"offline\", \"mam\", \"carbons\" }\n"
    << "modules_disabled = { \"s2s\", \"tls\" }\n"
    << "authentication = \"internal_hashed\"\n"
    << "password_hash = \"SHA-256\"\n"
    << "c2s_require_encryption = false\nallow_unencrypted_plain_auth = true\n"
    << "allow_registration = false\n"
    << "archive_expires_after = \"never\"\n"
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
    << "  enforce_registered_nickname = true\n"
    << "  kwl_admin_jid = " << luaQuoted(s.adminJid) << "\n"
    << "  kwl_user_host = " << luaQuoted(s.domain) << "\n";
  return c.str();
}

std::string guardModule() {
  return R"lua(-- Written by kwl-server at each start; changes here are lost.
-- In the rooms of the back end, a member appears under their own user name and nothing
-- else: only the back end's account registers a nickname, and a member enters or stays
-- only with the nickname that is their user name on this server.
local jid = require "util.jid";
local st = require "util.stanza";
local admin = module:get_option_string("kwl_admin_jid");
local user_host = module:get_option_string("kwl_user_host");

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
)lua";
}

}  // namespace chat
