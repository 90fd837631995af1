/*
 * Turns a chat message and its JSON extension into what the lists need: whose it is, whether it is
 * a stranger's, the kind of chat and body, and the text to show. Small typed readers look up a
 * dotted path and give nothing for a missing or mistyped field, and the public functions build on
 * them. Sender cards are compared with `from`, links need fromServer, and broadcasts need
 * fromServer or the group owner held in the context. Nothing is stored here: the caller prepares
 * the context first, and group names come from the shared KWLGroupMemberCards.
 */
#include "chat/KWLMessageExtension.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "chat/KWLChatConfig.h"
#include "chat/KWLGroupMemberCards.h"
#include "chat/KWLTimeInterval.h"

using foundation::Value;
using services::ImChatType;
using services::ImMessage;
using services::ImMessageBodyType;

namespace {

const Value* at(const Value& v, std::string_view path) { return foundation::findPath(v, path); }

std::optional<std::int64_t> integerAt(const Value& v, std::string_view path) {
  const Value* x = at(v, path);
  if (!x || !x->is_number()) return std::nullopt;
  if (x->is_number_integer()) return x->get<std::int64_t>();
  const double d = x->get<double>();
  // A whole number stored as a floating value is accepted: 42.0 gives 42, while 42.5 differs from
  // its truncated form and gives nothing.
  if (d != static_cast<double>(static_cast<std::int64_t>(d))) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

std::optional<std::string> textAt(const Value& v, std::string_view path) {
  const Value* x = at(v, path);
  if (!x || !x->is_string()) return std::nullopt;
  return x->get<std::string>();
}

// Flags count both as booleans and as numbers, so true and 1 are equal here. Strings, null and
// missing values are false, even the text "true".
bool truthy(const Value* x) {
  if (!x) return false;
  if (x->is_boolean()) return x->get<bool>();
  if (x->is_number()) return x->get<double>() != 0;
  return false;
}

bool isGroup(const ImMessage& m) { return m.chatType == ImChatType::GroupChat; }

// The dictionary the group readers look in: the extension itself for a command, its
// "extra" for anything else.
const Value* groupDictionary(const ImMessage& m) {
  if (m.bodyType == ImMessageBodyType::Command) return &m.ext;
  const Value* extra = at(m.ext, "extra");
  return extra && extra->is_object() ? extra : nullptr;
}

std::optional<std::int64_t> senderID(const ImMessage& m) {
  // Eighteen digits at most, so the sum below cannot overflow: 999999999999999999 is still under
  // 2^63. Any non-digit gives nullopt, so such a sender never matches a numeric id.
  if (m.from.empty() || m.from.size() > 18) return std::nullopt;
  std::int64_t id = 0;
  for (char c : m.from) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return id;
}

bool hasExtension(const ImMessage& m) { return m.ext.is_object() && !m.ext.empty(); }

bool safeLink(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "kwl") return true;
  return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
}

// A missing type becomes "", which matches no special kind and so ends as plain text in
// kwlBodyType.
std::string showType(const ImMessage& m) {
  return textAt(m.ext, isGroup(m) ? "extra.show_type" : "show_type").value_or("");
}

}  // namespace

// Leaves groupOwnerID unset. The caller must fill it for an owner's broadcast to be recognised by
// kwlBodyType; without it just the server's count.
KWLMessageContext KWLMessageContext::current() {
  KWLMessageContext c;
  c.currentUserID = KWLUtility::currentUserId();
  c.customerServiceID = KWLChatConfig::shareInstance().customerServiceID();
  return c;
}

namespace KWLMessageExtension {

std::optional<std::int64_t> fromUserID(const ImMessage& m) {
  return integerAt(m.ext, isGroup(m) ? "extra.from.id" : "from.id");
}

std::optional<std::int64_t> toUserID(const ImMessage& m) { return integerAt(m.ext, "to.id"); }

// False as soon as either id is missing, so a message without a card, or with a non-numeric
// sender, is unverified.
bool isSenderVerified(const ImMessage& m) {
  const auto claimed = fromUserID(m);
  const auto sender = senderID(m);
  return claimed && sender && *claimed == *sender;
}

// The order matters: customer service is settled by the conversation before the extension is read,
// so it is no stranger even with an empty one.
bool isStranger(const ImMessage& m, const KWLMessageContext& context) {
  if (!context.customerServiceID.empty() && m.conversationId == context.customerServiceID) return false;
  if (!hasExtension(m)) return true;
  if (at(m.ext, "weichat")) return false;
  // Relation flags are the sender's word: believed only with a sender card that is theirs.
  if (!isSenderVerified(m) || !context.currentUserID) return true;
  // `from` holds a value here, because isSenderVerified above has already required it.
  const auto from = fromUserID(m);
  const auto to = toUserID(m);
  // The flag read depends on the direction. With user 7 signed in, a message from 7 to 9 looks at
  // "to.is_following", and one from 9 to 7 looks at "to.is_followed_by".
  if (*from == *context.currentUserID) return !truthy(at(m.ext, "to.is_following"));
  if (to && *to == *context.currentUserID) return !truthy(at(m.ext, "to.is_followed_by"));
  return true;
}

ImMessageBodyType bodyType(const ImMessage& m) { return m.bodyType; }

int kwlChatType(const ImMessage& m, const KWLMessageContext& context) {
  switch (m.chatType) {
    case ImChatType::Chat:
      if (!context.customerServiceID.empty() && m.conversationId == context.customerServiceID) return 4;
      return isStranger(m, context) ? 2 : 3;
    case ImChatType::GroupChat: {
      const Value* dict = groupDictionary(m);
      // A missing type or dictionary falls to 1; the exact text "group" is needed for 0.
      return dict && textAt(*dict, "type").value_or("") == "group" ? 0 : 1;
    }
    default: return 3;
  }
}

std::optional<std::string> linkURL(const ImMessage& m, const KWLMessageContext&) {
  if (m.bodyType != ImMessageBodyType::Text || showType(m) != "click_url" || !m.fromServer) return std::nullopt;
  auto url = textAt(m.ext, isGroup(m) ? "extra.kwl_extra.url" : "kwl_extra.url");
  // A group message may carry the link at the top level instead. This is tried when the first path
  // holds no text, not when its address is refused below.
  if (!url) url = textAt(m.ext, "kwl_extra.url");
  if (!url || !safeLink(*url)) return std::nullopt;
  return url;
}

int kwlBodyType(const ImMessage& m, const KWLMessageContext& context) {
  switch (m.bodyType) {
    case ImMessageBodyType::Text: {
      const std::string type = showType(m);
      // A gift in a group is no member's word: the server relays none, so a member's card
      // of one is a text.
      if (type == "sponsor_conversation") return isGroup(m) && !m.fromServer ? 1 : 2;
      if (type == "click_url") return linkURL(m, context) ? 4 : 1;
      return 1;
    }
    case ImMessageBodyType::Command: {
      // The key's presence is enough, whatever its value; what then decides is who sent the
      // command.
      if (!at(m.ext, "broadcast")) return 5;
      const auto sender = senderID(m);
      const bool fromOwner = sender && context.groupOwnerID && *sender == *context.groupOwnerID;
      return m.fromServer || fromOwner ? 3 : 5;
    }
    default: return 5;
  }
}

std::string kwlBodyText(const ImMessage& m, const KWLMessageContext& context) {
  switch (m.bodyType) {
    case ImMessageBodyType::Text:
      // A group sender's name as the server lists the group's members.
      if (const auto sender = isGroup(m) ? senderID(m) : std::nullopt) {
        // Without a held card, or with an empty name in it, the body goes out alone rather than
        // with a bare colon.
        if (auto card = KWLGroupMemberCards::shareInstance().card(m.conversationId, *sender); card && !card->name.empty()) {
          return card->name + "：" + m.body;
        }
      }
      return m.body;
    case ImMessageBodyType::Command:
      return kwlBodyType(m, context) == 3 ? KWLLocalizedString("群主开播了") : std::string();
    default: return "";
  }
}

bool lacksSenderCard(const ImMessage& m) {
  if (m.bodyType != ImMessageBodyType::Text || !isGroup(m)) return false;
  const auto sender = senderID(m);
  // A sender that is no number gives false, since no card could be looked up for it. A held card
  // with an empty name also counts as held.
  return sender && !KWLGroupMemberCards::shareInstance().card(m.conversationId, *sender);
}

std::string kwlTime(const ImMessage& m) {
  // The stamp goes over in milliseconds; KWLTimeInterval recognises that by its size and divides
  // it.
  return KWLTimeInterval::getTimeCurrentIntervalSince1970Seconds(static_cast<double>(m.timestampMs));
}

}  // namespace KWLMessageExtension

namespace KWLEaseConvert {
int cvsTypeFromMessage(const ImMessage& m) { return m.chatType == ImChatType::GroupChat ? 1 : 0; }
}  // namespace KWLEaseConvert
