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
    << "VirtualHost " << luaQuoted(s.domain) << "\n"
    << "Component " << luaQuoted("conference." + s.domain) << " \"muc\"\n"
    << "  restrict_room_creation = \"admin\"\n"
    << "  muc_room_locking = false\n"
    << "  muc_room_default_members_only = true\n"
    << "  muc_room_default_persistent = true\n"
    << "  muc_room_default_public = false\n"
    << "  muc_room_default_history_length = 50\n"
    << "  enforce_registered_nickname = true\n";
  return c.str();
}

}  // namespace chat
