#pragma once
// Readers of a chat message's extension: who it is from and to, whether it is a
// stranger's, its kind of chat and of body, and its text for lists. The extension travels
// with the message as its sender wrote it, so nothing in it is believed that the sender
// could not vouch for:
// - the "from" card counts only when its id is the message's real sender, known from the
//   transport; otherwise the message's cards and relation flags are ignored and it is a
//   stranger's; a group sender's name is the one the server lists for the group's members
//   (KWLGroupMemberCards), never the message's "extra.from";
// - a gift card in a group counts only from the server;
// - a broadcast notice ("show_broadcast") counts only from the server or from the group's
//   owner as the server reported them;
// - a link ("click_url") counts only from the server, and only with an http, https or kwl
//   address; otherwise the message is plain text.
// Any thread; the context is read by the caller (KWLMessageContext::current on main).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/services/ImTypes.h"

struct KWLMessageContext {
  std::optional<std::int64_t> currentUserID;
  std::string customerServiceID;
  // The group's owner as the server reported them (the conversation's extension).
  std::optional<std::int64_t> groupOwnerID;

  // The signed-in user and the configured customer-service account.
  static KWLMessageContext current();
};

namespace KWLMessageExtension {

// The number at "from.id" / "to.id" (in a group "extra.from.id"); nullopt when missing or
// not a number.
std::optional<std::int64_t> fromUserID(const services::ImMessage& m);
std::optional<std::int64_t> toUserID(const services::ImMessage& m);
// Whether the extension's sender card names the message's real sender.
bool isSenderVerified(const services::ImMessage& m);
bool isStranger(const services::ImMessage& m, const KWLMessageContext& context);
services::ImMessageBodyType bodyType(const services::ImMessage& m);
// 4 customer service; 2 stranger; 3 other one-to-one; 0 ordinary group; 1 follower group.
int kwlChatType(const services::ImMessage& m, const KWLMessageContext& context);
// 1 text; 2 gift; 3 broadcast notice; 4 link; 5 anything else (not shown).
int kwlBodyType(const services::ImMessage& m, const KWLMessageContext& context);
// The link of a trusted link message; nullopt for any other.
std::optional<std::string> linkURL(const services::ImMessage& m, const KWLMessageContext& context);
std::string kwlBodyText(const services::ImMessage& m, const KWLMessageContext& context);
// Whether `m` is a group text whose sender's card (KWLGroupMemberCards) is not held here yet,
// so that its list text shows no name.
bool lacksSenderCard(const services::ImMessage& m);
std::string kwlTime(const services::ImMessage& m);

}  // namespace KWLMessageExtension

namespace KWLEaseConvert {
// The conversation type of a message's conversation: group (1) for a group message,
// one-to-one (0) for any other.
int cvsTypeFromMessage(const services::ImMessage& m);
}  // namespace KWLEaseConvert
