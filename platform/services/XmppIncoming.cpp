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

XmppIncoming readXmppMessage(xmpp_ctx_t* ctx, xmpp_stanza_t* stanza, const XmppReader& reader, std::int64_t nowMs) {
  XmppIncoming out;
  const char* type = xmpp_stanza_get_type(stanza);
  const char* from = xmpp_stanza_get_from(stanza);
  if (!from || !type) return out;
  const std::string kind = type;
  if (kind == "error") {
    // A room refusing a text of ours (not a member, removed, the room gone).
    if (const char* id = xmpp_stanza_get_id(stanza); id && *id) {
      out.kind = XmppIncoming::Kind::Refused;
      out.id = id;
      out.why = "the group did not take the message";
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
  if (kind == "groupchat") {
    if (domain.str() != conferenceDomain || node.str().empty()) return out;
    if (resource.str().empty()) return out;  // the room's own notices
    m.chatType = ImChatType::GroupChat;
    m.conversationId = node.str();
    m.from = resource.str();
    m.to = node.str();
    if (m.from == me && !xmpp_stanza_get_child_by_name_and_ns(stanza, "delay", "urn:xmpp:delay")) {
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
  } else if (domain.str() == reader.domain) {
    if (node.str().empty()) return out;
    m.chatType = ImChatType::Chat;
    m.from = node.str();
    m.conversationId = m.from;
    m.to = me;
  } else {
    return out;  // another server's address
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
  m.body = body.str();
  const char* id = xmpp_stanza_get_id(stanza);
  if (id && *id) {
    m.messageId = id;
  } else {
    IncomingText uuid{ctx, xmpp_uuid_gen(ctx)};
    m.messageId = uuid.str();
  }
  m.timestampMs = nowMs;
  if (xmpp_stanza_t* delay = xmpp_stanza_get_child_by_name_and_ns(stanza, "delay", "urn:xmpp:delay")) {
    if (auto stamp = parseXmppStamp(xmpp_stanza_get_attribute(delay, "stamp"))) m.timestampMs = *stamp;
  }
  m.status = ImMessageStatus::Succeeded;
  m.isRead = false;
  out.kind = XmppIncoming::Kind::Message;
  out.message = std::move(m);
  return out;
}

}  // namespace services
