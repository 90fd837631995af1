#pragma once
// The configuration file of the messaging server (Prosody) that kwl-server runs: clients
// on 127.0.0.1 only, no server-to-server links, accounts checked against the salted
// SCRAM-SHA-256 records of its own account store (written by ChatAccounts), messages to an
// absent user kept until they come (offline storage) and archived, and groups as
// members-only, persistent rooms of "conference.<domain>" that only the back end's admin
// account creates, archived, where a member appears only under their user name.
//
// What one user may send (the guard module, on the user host, before anything is routed):
// texts go only to rooms and to the customer-service account (a one-to-one text goes
// through the back end, which relays it); a text has at most kMaxTextCharacters characters
// and kMaxTextStanzaBytes bytes whole; at most kTextsPerMinute texts a minute; a <delay> the
// sender put in is taken out, so a message's time comes from the room or the server. Bytes
// in are limited per connection (mod_limits) for everyone but the back end. A user's archive
// is kept one week, a room's four weeks. Pure text; no I/O.
#include <string>

namespace chat {

struct ProsodySettings {
  std::string folder;          // data, log and pid live here
  std::string bindHost = "127.0.0.1";
  int clientPort = 0;
  std::string domain = "localhost";
  std::string adminJid;        // the back end's account: owner of every room
  std::string serviceJid;      // the customer-service account, the back end's own
};

// How many messages a room gives a member who enters it (from its archive, since the time
// the member asks for); and the largest stanza one client may send.
inline constexpr int kRoomHistoryLength = 500;
inline constexpr int kStanzaSizeLimit = 128 * 1024;
inline constexpr int kMaxTextCharacters = 2000;
inline constexpr int kMaxTextStanzaBytes = 16 * 1024;
inline constexpr int kTextsPerMinute = 120;
inline constexpr const char* kClientBytesPerSecond = "16kb/s";
inline constexpr const char* kUserArchiveKept = "1w";

std::string prosodyConfiguration(const ProsodySettings& s);
// The server module (mod_kwl_guard.lua, in <folder>/plugins) that keeps a member's room
// nickname their own user name, holds each user to the bounds above, and ends a shut
// account's sessions when the back end's account asks.
std::string guardModule();
// A Lua string literal of `text` (quoted, escaped).
std::string luaQuoted(const std::string& text);

}  // namespace chat
