/*
 * Turns one conversation of the messaging client into the values a list row shows. A group's
 * title, type and avatars come from the conversation's ext, while a one-to-one chat takes its
 * title and avatars from the latest message. Group changes go into ext, are saved through the
 * client and then read back by readGroupValues(). Owner, member count and group name are read from
 * ext at each call and need no refresh.
 */
#include "chat/KWLConversationModel.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "chat/KWLCVSExtension.h"
#include "chat/KWLChatConfig.h"
#include "chat/KWLMessageExtension.h"
#include "platform/foundation/Log.h"
#include "platform/services/ImClient.h"

using foundation::Value;
using services::ImChatType;

namespace {

// Accepts a number in any of three forms: 42, 42.9 and "42" all give 42. Text that does not parse,
// or a number too large for std::stoll, counts as absent.
std::optional<std::int64_t> integerAt(const Value& v, std::string_view path) {
  const Value* x = foundation::findPath(v, path);
  if (x && x->is_number_integer()) return x->get<std::int64_t>();
  if (x && x->is_number()) return static_cast<std::int64_t>(x->get<double>());
  if (x && x->is_string()) {
    try {
      return std::stoll(x->get<std::string>());
    } catch (...) {
    }
  }
  return std::nullopt;
}

// A missing list and an empty one look the same to the caller. Items that are not strings are
// dropped: ["a", 3, "b"] gives "a" and "b".
std::vector<std::string> stringsAt(const Value& v, std::string_view path) {
  std::vector<std::string> out;
  const Value* x = foundation::findPath(v, path);
  if (!x || !x->is_array()) return out;
  for (const auto& item : *x) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<std::string> stringAt(const Value& v, std::string_view path) {
  const Value* x = foundation::findPath(v, path);
  if (x && x->is_string()) return x->get<std::string>();
  return std::nullopt;
}

}  // namespace

KWLConversationModel::KWLConversationModel(services::ImConversation conversation)
    : conversation_(std::move(conversation)) {
  // Points into conversation_, and stays valid because the code below replaces only ext.
  const services::ImMessage* latest = conversation_.latestMessage.empty() ? nullptr : &conversation_.latestMessage.front();
  if (conversation_.type == ImChatType::GroupChat) {
    // The latest message fills ext only when the conversation has none; values already stored take
    // precedence.
    if ((!conversation_.ext.is_object() || conversation_.ext.empty()) && latest) {
      if (const Value* extra = foundation::findPath(latest->ext, "extra")) {
        Value ext;
        std::optional<bool> pushes;
        if (KWLCVSExtension::updated(conversation_.ext, *extra, KWLCVSExtension::Source::MessageExtra, &ext, &pushes)) {
          conversation_.ext = std::move(ext);
          save();
        }
        // Outside the condition above, so a push setting is applied even when ext itself was not
        // replaced.
        applyPushes(pushes);
      }
    }
    updateMessage(latest);
    // Must follow the filling of ext, which it reads.
    readGroupValues();
    return;
  }
  if (conversation_.type != ImChatType::Chat) return;
  const bool customerService = conversation_.conversationId == KWLChatConfig::shareInstance().customerServiceID();
  if (latest) {
    updateMessage(latest);
    if (!customerService) {
      const auto from = KWLMessageExtension::fromUserID(*latest);
      const auto to = KWLMessageExtension::toUserID(*latest);
      // Finds which end of the message is the other person. In conversation "1001" a message from
      // user 1001 gives "from", and one sent to 1001 gives "to". If neither matches, the title is
      // empty and no avatars are read.
      std::string side;
      if (from && std::to_string(*from) == conversation_.conversationId) side = "from";
      else if (to && std::to_string(*to) == conversation_.conversationId) side = "to";
      if (side.empty()) {
        conTitle_ = "";
      } else {
        conTitle_ = stringAt(latest->ext, side + ".title");
        conAvatarArray_ = stringsAt(latest->ext, side + ".avatar_urls");
      }
    }
  }
  // Comes last so that the fixed title and icon hold even without a message, while text and time
  // still come from the latest one.
  if (customerService) {
    conAvatarArray_.clear();
    conDefatulAvatar_ = "chat_customer_icon";
    conTitle_ = KWLLocalizedString("直播小助手");
  }
}

// These three are copies, so each change of the group's ext has to be followed by this call.
void KWLConversationModel::readGroupValues() {
  type_ = KWLCVSExtension::kwlType(conversation_.ext);
  conTitle_ = KWLCVSExtension::kwllistCellTitle(conversation_.ext, true);
  conAvatarArray_ = stringsAt(conversation_.ext, "avatar_urls");
}

void KWLConversationModel::save() {
  if (auto client = services::ImClient::shared()) {
    client->saveConversationExt(conversation_.conversationId, conversation_.type, conversation_.ext);
  }
}

// No value means that nothing was said about pushes, so the present setting is left alone. A
// failure is only logged, and the saved ext stays as it is.
void KWLConversationModel::applyPushes(std::optional<bool> ignore) {
  if (!ignore) return;
  if (auto client = services::ImClient::shared()) {
    if (auto s = client->ignoreGroupPush(conversation_.conversationId, *ignore); !s) {
      foundation::logWarning("KWLConversationModel", "group push option not kept: " + s.error().message);
    }
  }
}

std::optional<std::int64_t> KWLConversationModel::kwlConversationID() const {
  return integerAt(conversation_.ext, "conversation_id");
}

std::optional<std::int64_t> KWLConversationModel::conOwner() const { return integerAt(conversation_.ext, "owner_user_id"); }

std::string KWLConversationModel::conGroupName() const {
  return stringAt(conversation_.ext, "conversation_title").value_or("");
}

// 0 also stands for a member count that is not known.
std::int64_t KWLConversationModel::conNumbers() const { return integerAt(conversation_.ext, "n_members").value_or(0); }

bool KWLConversationModel::blackListed() const {
  const auto black = KWLCVSExtension::blackConversation(conversation_.ext);
  return black && black->value != 0;
}

void KWLConversationModel::setBlackListed(bool on) {
  // A string key can only be set in an object, so an ext of another kind is replaced by an empty
  // one first.
  if (!conversation_.ext.is_object()) conversation_.ext = Value::object();
  conversation_.ext["noDisturb"] = on ? 1 : 0;
  save();
}

void KWLConversationModel::updateMessage(const services::ImMessage* message) {
  // Without a message the former text and time remain.
  if (!message) return;
  conMessage_ = KWLMessageExtension::kwlBodyText(*message, KWLMessageContext::current());
  conTime_ = KWLMessageExtension::kwlTime(*message);
}

void KWLConversationModel::updateGroupName(const std::string& name) {
  if (!conversation_.ext.is_object()) conversation_.ext = Value::object();
  conversation_.ext["conversation_title"] = name;
  save();
  // Brings the cached title in line with the new name.
  readGroupValues();
}

void KWLConversationModel::updateGroupDictionary(const Value& dictionary, bool updateDB) {
  if (updateDB) {
    // The result is built apart from the present ext, which is an input of the same call, and
    // takes its place only when updated() returns true.
    Value ext;
    std::optional<bool> pushes;
    if (KWLCVSExtension::updated(conversation_.ext, dictionary, KWLCVSExtension::Source::ServerConversation, &ext,
                                 &pushes)) {
      conversation_.ext = std::move(ext);
      save();
    }
    applyPushes(pushes);
  }
  readGroupValues();
}
