#pragma once
// The configuration file of the messaging server (Prosody) that kwl-server runs: clients
// on 127.0.0.1 only, no server-to-server links, accounts checked against the salted
// SCRAM-SHA-256 records of its own account store (written by ChatAccounts), messages to an
// absent user kept until they come (offline storage) and archived, and groups as
// members-only, persistent rooms of "conference.<domain>" that only the back end's admin
// account creates, archived, where a member appears only under their user name.
//
// What one user may send (the guard module, on the user host, before anything is routed):
// messages go only to rooms and to the customer-service account (a one-to-one text goes
// through the back end, which relays it) and carry only a text and the program's extension
// (a stamp, an archive's result or anything else the sender put in is taken out, so a
// message's time, archive and sender come from the room or the server); every message, with
// a text or without, has at most kMaxTextCharacters characters and kMaxTextStanzaBytes bytes
// whole and counts toward kTextsPerMinute a minute; a user's error messages are dropped, and so
// are roster changes and presence subscriptions (no contact list is kept here); a user's iq
// answers go only to the server, a room or their own account. Presences count toward their
// own bound a minute, but a connection's first entry into each room it is a member of does not;
// a refused room entry is answered with a "wait" error from the room. At most
// kSessionsPerAccount signed-in connections per account, counted from sign-in; one that binds
// no resource within kBindSeconds is closed; an account signs in kSignInsPerMinute times a
// minute. Before sign-in: SCRAM only, two attempts a connection, kUnsignedStanzas stanzas of
// kUnsignedStanzaBytes and kUnsignedElements elements, new and open connections bounded per
// address and in all (the k*Connections* bounds). After: kStanzaElements elements a stanza,
// kStanzasPerSecond stanzas a second past kStanzasBurst (then the connection is read later).
// Bytes in are limited per connection
// (mod_limits) for everyone but the back end. A user's archive keeps only what the back end
// and the customer-service account sent them, one week; a room's four weeks; each bounded in
// items. Messages waiting for an absent user: bounded per sender and in all, the oldest of
// the largest sender trimmed first, kept two weeks. Archive queries: each user has a budget
// of the server's processor time for them, and all users together one more. Pure text; no
// I/O.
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
// Sessions one account may hold at once (the program holds one per device, under one
// resource that a new sign-in replaces).
inline constexpr int kSessionsPerAccount = 3;
// Items of a user's archive (what the back end relayed to them) and of the messages waiting
// for them while away, each; of a room's archive (above the history length).
inline constexpr int kUserStoreItems = 1000;
inline constexpr int kRoomArchiveItems = 600;
// Messages waiting for one absent user from one sender, and how long any waits.
inline constexpr int kOfflinePerSender = 200;
inline constexpr int kOfflineKeptDays = 14;
// Connections before they sign in: seconds to sign in, then to bind a resource; new
// connections a second from one address (and at once), open ones from one address; new ones a
// second from all addresses (and at once), and open ones not yet signed in.
inline constexpr int kSignInSeconds = 10;
inline constexpr int kBindSeconds = 10;
// Sign-ins of one account a minute (each enters every room of the account's groups).
inline constexpr int kSignInsPerMinute = 10;
inline constexpr int kConnectionsPerSecond = 10;
inline constexpr int kConnectionsBurst = 30;
inline constexpr int kConnectionsPerAddress = 100;
inline constexpr int kAllConnectionsPerSecond = 100;
inline constexpr int kAllConnectionsBurst = 200;
inline constexpr int kUnsignedConnections = 500;
// Stanzas one client connection may write: before signing in; after, a second and at once.
inline constexpr int kUnsignedStanzas = 8;
inline constexpr int kStanzasPerSecond = 20;
inline constexpr int kStanzasBurst = 200;
// Bytes and elements in one stanza before signing in; elements of a signed-in user's.
inline constexpr int kUnsignedStanzaBytes = 4096;
inline constexpr int kUnsignedElements = 32;
inline constexpr int kStanzaElements = 100;

std::string prosodyConfiguration(const ProsodySettings& s);
// The server module (mod_kwl_guard.lua, in <folder>/plugins) that keeps a member's room
// nickname their own user name, holds each user to the bounds above, and ends a shut
// account's sessions when the back end's account asks.
std::string guardModule();
// A Lua string literal of `text` (quoted, escaped).
std::string luaQuoted(const std::string& text);

}  // namespace chat
