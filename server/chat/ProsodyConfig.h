#pragma once
// The configuration file of the messaging server (Prosody) that kwl-server runs: clients
// on 127.0.0.1 only, no server-to-server links, accounts checked against the salted
// SCRAM-SHA-256 records of its own account store (written by ChatAccounts), messages to an
// absent user kept until they come (offline storage) and archived, and groups as
// members-only, persistent rooms of "conference.<domain>" that only the back end's admin
// account creates, archived, where a member appears only under their user name. Pure text; no I/O.
#include <string>

namespace chat {

struct ProsodySettings {
  std::string folder;          // data, log and pid live here
  std::string bindHost = "127.0.0.1";
  int clientPort = 0;
  std::string domain = "localhost";
  std::string adminJid;        // the back end's account: owner of every room
};

// How many messages a room gives a member who enters it (from its archive, since the time
// the member asks for); and the largest stanza one client may send.
inline constexpr int kRoomHistoryLength = 500;
inline constexpr int kStanzaSizeLimit = 128 * 1024;

std::string prosodyConfiguration(const ProsodySettings& s);
// The server module (mod_kwl_guard.lua, in <folder>/plugins) that keeps a member's room
// nickname their own user name.
std::string guardModule();
// A Lua string literal of `text` (quoted, escaped).
std::string luaQuoted(const std::string& text);

}  // namespace chat
