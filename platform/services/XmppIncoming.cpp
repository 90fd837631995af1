#include "platform/services/XmppIncoming.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

namespace services {

namespace {

constexpr const char* kIncomingLog = "XmppImClient";
// What a received message may hold: its text, its extension's JSON text and that text's
// nesting. Checked before anything is parsed or kept; a message beyond them is dropped.
constexpr std::size_t kMaxBodyBytes = 16 * 1024;
constexpr std::size_t kMaxExtBytes = 32 * 1024;
constexpr int kMaxExtDepth = 16;

struct IncomingText {
  xmpp_ctx_t* ctx;
  char* text;
  ~IncomingText() {
    if (text) xmpp_free(ctx, text);
  }
  std::string str() const { return text ? std::string(text) : std::string(); }
};

}  // namespace

std::optional<std::int64_t> parseXmppStamp(const char* stamp) {
  if (!stamp) return std::nullopt;
  std::tm tm{};
  int ms = 0;
  char rest[16] = {};
  if (std::sscanf(stamp, "%4d-%2d-%2dT%2d:%2d:%2d%15s", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, rest) < 6) {
    return std::nullopt;
  }
  if (rest[0] == '.') {
    int digits = 0;
    for (const char* p = rest + 1; *p >= '0' && *p <= '9'; ++p, ++digits) {
      if (digits < 3) ms = ms * 10 + (*p - '0');
    }
    for (int d = digits; d < 3; ++d) ms *= 10;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  const time_t seconds = timegm(&tm);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000 + ms;
}

namespace {

// The last child <name xmlns=ns> whose `attr` is `value` (what the server appends comes
// after anything the sender wrote).
xmpp_stanza_t* lastChildWith(xmpp_stanza_t* stanza, const char* name, const char* ns, const char* attr,
                             const std::string& value) {
  xmpp_stanza_t* found = nullptr;
  for (xmpp_stanza_t* c = xmpp_stanza_get_children(stanza); c; c = xmpp_stanza_get_next(c)) {
    const char* n = xmpp_stanza_get_name(c);
    const char* cns = xmpp_stanza_get_ns(c);
    const char* a = xmpp_stanza_get_attribute(c, attr);
    if (n && cns && a && std::strcmp(n, name) == 0 && std::strcmp(cns, ns) == 0 && value == a) found = c;
  }
  return found;
}

std::string bareJid(xmpp_ctx_t* ctx, const char* jid) {
  if (!jid) return {};
  IncomingText bare{ctx, xmpp_jid_bare(ctx, jid)};
  return bare.str();
}

// One message as it was sent: live (`archivedAtMs` absent) or out of an archive result.
XmppIncoming readOne(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza, const XmppReader& reader, std::int64_t nowMs,
                     std::optional<std::int64_t> archivedAtMs) {
  XmppIncoming out;
  const char* type = xmpp_stanza_get_type(stanza);
  const char* from = xmpp_stanza_get_from(stanza);
  if (!from || !type) return out;
  const std::string kind = type;
  if (kind == "error") {
    // A refusal of a text of ours (a room: not a member, removed, the room gone; the server:
    // no such user). The address it came from is kept whole, so that only the addressee's
    // exact address is believed (a room's occupant, "room/nick", is not the room).
    if (archivedAtMs) return out;
    if (const char* id = xmpp_stanza_get_id(stanza); id && *id) {
      out.kind = XmppIncoming::Kind::Refused;
      out.id = id;
      out.refusedBy = from;
      out.why = "the message was not taken";
      if (xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error")) {
        if (xmpp_stanza_t* text = xmpp_stanza_get_child_by_name(error, "text")) {
          IncomingText t{ctx, xmpp_stanza_get_text(text)};
          if (!t.str().empty() && t.str().size() < 200) out.why += ": " + t.str();
        }
      }
    }
    return out;
  }
  if (kind != "chat" && kind != "groupchat" && kind != "normal") return out;  // headlines
  const std::string& me = reader.me;
  if (me.empty()) return out;

  ImMessage m;
  IncomingText node{ctx, xmpp_jid_node(ctx, from)};
  IncomingText domain{ctx, xmpp_jid_domain(ctx, from)};
  IncomingText resource{ctx, xmpp_jid_resource(ctx, from)};
  const std::string conferenceDomain = "conference." + reader.domain;
  m.timestampMs = archivedAtMs.value_or(nowMs);
  if (kind == "groupchat") {
    if (domain.str() != conferenceDomain || node.str().empty()) return out;
    // The room's id of the message, whatever becomes of the message itself.
    const std::string room = node.str() + "@" + conferenceDomain;
    if (xmpp_stanza_t* sid = lastChildWith(stanza, "stanza-id", kXmppStanzaIdNamespace, "by", room)) {
      if (const char* id = xmpp_stanza_get_attribute(sid, "id"); id && *id && std::strlen(id) <= 128) {
        out.archive = node.str();
        out.archiveId = id;
      }
    }
    if (resource.str().empty()) return out;  // the room's own notices
    m.chatType = ImChatType::GroupChat;
    m.conversationId = node.str();
    m.from = resource.str();
    m.to = node.str();
    if (m.from == me && !archivedAtMs) {
      // The room passed our text on: it reached the group.
      if (const char* id = xmpp_stanza_get_id(stanza); id && *id) {
        out.kind = XmppIncoming::Kind::Echo;
        out.id = id;
      }
      return out;
    }
  } else if (domain.str() == reader.domain && !node.str().empty() && node.str() == reader.serverAccount) {
    // The messaging server's own account: its notices and commands, and the texts it relays
    // after its own checks. Only this sender may name the user it relays for, or a group.
    m.fromServer = true;
    m.from = "system";
    std::string group;
    if (xmpp_stanza_t* ext = xmpp_stanza_get_child_by_name_and_ns(stanza, "ext", kXmppExtNamespace)) {
      if (const char* sender = xmpp_stanza_get_attribute(ext, "sender"); sender && *sender) m.from = sender;
      if (const char* g = xmpp_stanza_get_attribute(ext, "group"); g && *g) group = g;
    }
    if (!group.empty()) {
      m.chatType = ImChatType::GroupChat;
      m.conversationId = group;
      m.to = group;
    } else {
      m.chatType = ImChatType::Chat;
      m.conversationId = m.from;
      m.to = me;
    }
    // The server account writes no stamp of its own: one here was put by the server when the
    // message waited offline.
    if (!archivedAtMs) {
      if (xmpp_stanza_t* delay = lastChildWith(stanza, "delay", "urn:xmpp:delay", "from", reader.domain)) {
        if (auto stamp = parseXmppStamp(xmpp_stanza_get_attribute(delay, "stamp"))) m.timestampMs = *stamp;
      }
    }
  } else if (domain.str() == reader.domain) {
    if (node.str().empty() || node.str() == me) return out;  // our own texts, out of our archive
    m.chatType = ImChatType::Chat;
    m.from = node.str();
    m.conversationId = m.from;
    m.to = me;
  } else {
    return out;  // another server's address
  }
  if (m.chatType == ImChatType::Chat || m.fromServer) {
    // This user's own archive kept it (its id, once the message is taken, is where asking
    // the archive starts the next time).
    if (!archivedAtMs) {
      if (xmpp_stanza_t* sid = lastChildWith(stanza, "stanza-id", kXmppStanzaIdNamespace, "by", me + "@" + reader.domain)) {
        if (const char* id = xmpp_stanza_get_attribute(sid, "id"); id && *id && std::strlen(id) <= 128) {
          out.archive.clear();
          out.archiveId = id;
        }
      }
    }
  }

  xmpp_stanza_t* ext = xmpp_stanza_get_child_by_name_and_ns(stanza, "ext", kXmppExtNamespace);
  IncomingText body{ctx, xmpp_message_get_body(stanza)};
  if (body.text && std::strlen(body.text) > kMaxBodyBytes) {
    foundation::logWarning(kIncomingLog, "a message longer than the bound was dropped");
    return out;
  }
  if (ext) {
    const char* extKind = xmpp_stanza_get_attribute(ext, "kind");
    m.bodyType = extKind && std::string(extKind) == "cmd" ? ImMessageBodyType::Command : ImMessageBodyType::Text;
    IncomingText json{ctx, xmpp_stanza_get_text(ext)};
    if (json.text && std::strlen(json.text) > kMaxExtBytes) {
      foundation::logWarning(kIncomingLog, "a message whose extension is larger than the bound was dropped");
      return out;
    }
    foundation::JsonLimits limits;
    limits.maxBytes = kMaxExtBytes;
    limits.maxDepth = kMaxExtDepth;
    auto parsed = foundation::parseJsonBounded(json.str(), limits);
    if (!parsed && parsed.error().code != 1) {
      foundation::logWarning(kIncomingLog, "a message whose extension is nested deeper than the bound was dropped");
      return out;
    }
    if (parsed && parsed->is_object()) {
      m.ext = std::move(*parsed);
    } else if (!json.str().empty()) {
      foundation::logWarning(kIncomingLog, "a message's extension is not a JSON object; kept without it");
    }
  }
  // Commands come from the server alone.
  if (m.bodyType == ImMessageBodyType::Command && !m.fromServer) return out;
  if (!body.text && !ext) return out;  // chat states and receipts
  // What members write to a group is always a text: a message without one is nobody's.
  if (m.chatType == ImChatType::GroupChat && !m.fromServer && body.str().empty()) return out;
  m.body = body.str();
  const char* id = xmpp_stanza_get_id(stanza);
  if (id && *id) {
    m.messageId = id;
  } else if (!out.archiveId.empty()) {
    m.messageId = out.archiveId;
  } else {
    IncomingText uuid{ctx, xmpp_uuid_gen(ctx)};
    m.messageId = uuid.str();
  }
  m.status = ImMessageStatus::Succeeded;
  m.isRead = false;
  out.kind = XmppIncoming::Kind::Message;
  out.message = std::move(m);
  return out;
}

}  // namespace

XmppIncoming readXmppMessage(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza, const XmppReader& reader, std::int64_t nowMs) {
  xmpp_stanza_t* result = xmpp_stanza_get_child_by_name_and_ns(stanza, "result", kXmppMamNamespace);
  if (!result) return readOne(ctx, stanza, reader, nowMs, std::nullopt);
  // An archive's answer to a query of ours: from a room of this server, or from this user's
  // own account (no sender, or the user's bare address), each exactly: an occupant of the room
  // ("room/nick") or a session of the account is not its archive.
  XmppIncoming out;
  if (reader.me.empty()) return out;
  const char* from = xmpp_stanza_get_from(stanza);
  const std::string bare = bareJid(ctx, from);
  std::string room;
  if (from) {
    if (bare != from) return out;
    IncomingText node{ctx, xmpp_jid_node(ctx, from)};
    IncomingText domain{ctx, xmpp_jid_domain(ctx, from)};
    if (domain.str() == "conference." + reader.domain && !node.str().empty()) {
      room = node.str();
    } else if (bare != reader.me + "@" + reader.domain) {
      return out;
    }
  }
  const char* queryId = xmpp_stanza_get_attribute(result, "queryid");
  const char* archiveId = xmpp_stanza_get_attribute(result, "id");
  xmpp_stanza_t* forwarded = xmpp_stanza_get_child_by_name_and_ns(result, "forwarded", "urn:xmpp:forward:0");
  if (!queryId || !archiveId || !*archiveId || std::strlen(archiveId) > 128 || !forwarded) return out;
  xmpp_stanza_t* inner = xmpp_stanza_get_child_by_name(forwarded, "message");
  xmpp_stanza_t* delay = xmpp_stanza_get_child_by_name_and_ns(forwarded, "delay", "urn:xmpp:delay");
  const auto stamp = delay ? parseXmppStamp(xmpp_stanza_get_attribute(delay, "stamp")) : std::nullopt;
  if (inner) {
    out = readOne(ctx, inner, reader, nowMs, stamp.value_or(nowMs));
    // A room answers for its own messages only; this user's archive for one-to-one ones.
    const bool fits = room.empty() ? out.message.chatType == ImChatType::Chat || out.message.fromServer
                                   : out.message.chatType == ImChatType::GroupChat && !out.message.fromServer &&
                                         out.message.conversationId == room;
    if (out.kind != XmppIncoming::Kind::Message || !fits) out = XmppIncoming{};
  }
  out.archive = room;
  out.archiveId = archiveId;
  out.queryId = queryId;
  out.resultFrom = room.empty() ? std::string() : bare;
  return out;
}

}  // namespace services
