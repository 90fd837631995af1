#pragma once
// What one <message/> stanza that reached the messaging connection is to this client: a
// refusal of a text of ours, a room passing our own text on, a message to keep, or
// nothing. Everything in it came from another machine: the stanza's sizes and nesting are
// checked before anything is parsed or kept, and only the server's own account may speak
// for another user, for a group, or give commands. An archive's answer is read only when it
// comes from exactly a room's address or this user's own; a member's group message without
// a text is nothing.
//
// Times: a live message is dated when it arrives; a sender's own <delay> is never
// believed. Only what the messaging server adds itself dates a message: the stamp of an
// archive result (a room's or this user's own archive, the <delay> inside <forwarded>),
// and the stamp the server puts on a text of its own account that waited offline.
// Archive ids: a message a room (or this user's own archive) kept carries the archive's id
// for it; it is read whatever else becomes of the message (kept, dropped as too large,
// from a blocked user), so that catching up starts after it. Pure; any thread.
#include <strophe.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/ImTypes.h"

namespace services {

// The namespace of the extension element that carries a message's JSON extension.
inline constexpr const char* kXmppExtNamespace = "urn:kwl:im";

// The namespaces of archive queries (and their results) and of archive ids.
inline constexpr const char* kXmppMamNamespace = "urn:xmpp:mam:2";
inline constexpr const char* kXmppStanzaIdNamespace = "urn:xmpp:sid:0";

struct XmppIncoming {
  enum class Kind { Ignored, Refused, Echo, Message };
  Kind kind = Kind::Ignored;
  std::string id;   // Refused, Echo: the stanza's id
  std::string why;  // Refused
  std::string refusedBy;  // Refused: the address the refusal came from, whole
  ImMessage message;
  // The archive that kept the message: a room's group id, or empty for this user's own
  // archive; with the archive's id of it (empty when no archive named one).
  std::string archive;
  std::string archiveId;
  // An archive result: the query it answers and the bare address it came from (empty when
  // from this user's own account).
  std::string queryId;
  std::string resultFrom;
};

// Who reads: the messaging domain, the server's own account and the signed-in user.
struct XmppReader {
  std::string domain;
  std::string serverAccount;
  std::string me;
};

// `ctx` only allocates; `nowMs` dates a message that carries no delay stamp.
XmppIncoming readXmppMessage(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza, const XmppReader& reader, std::int64_t nowMs);

// "2026-12-14T15:39:00Z" or "2026-12-14T15:39:00.123Z" (XEP-0082, UTC only): ms since 1970.
std::optional<std::int64_t> parseXmppStamp(const char* stamp);

}  // namespace services
