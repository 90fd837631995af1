#pragma once
// What one <message/> stanza that reached the messaging connection is to this client: a
// room's refusal of a text of ours, a room passing our own text on, a message to keep, or
// nothing. Everything in it came from another machine: the stanza's sizes and nesting are
// checked before anything is parsed or kept, and only the server's own account may speak
// for another user, for a group, or give commands. Pure; any thread.
#include <strophe.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/ImTypes.h"

namespace services {

// The namespace of the extension element that carries a message's JSON extension.
inline constexpr const char* kXmppExtNamespace = "urn:kwl:im";

struct XmppIncoming {
  enum class Kind { Ignored, Refused, Echo, Message };
  Kind kind = Kind::Ignored;
  std::string id;   // Refused, Echo: the stanza's id
  std::string why;  // Refused
  ImMessage message;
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
