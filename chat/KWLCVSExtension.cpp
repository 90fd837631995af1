#include "chat/KWLCVSExtension.h"

#include "platform/foundation/Json.h"

using foundation::Value;

namespace KWLCVSExtension {

namespace {
const Value* present(const Value& v, std::string_view path) {
  const Value* x = foundation::findPath(v, path);
  return x && !x->is_null() ? x : nullptr;
}
bool truthy(const Value& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}
}  // namespace

bool updated(const Value& current, const Value& dictionary, Source source, Value* extension,
             std::optional<bool>* ignorePushes) {
  if (!dictionary.is_object()) return false;
  Value copy = current.is_object() ? current : Value::object();
  const bool fromServer = source == Source::ServerConversation;
  const Value* avatars = present(dictionary, "avatar_urls");
  const Value* type = present(dictionary, "type");
  const Value* owner = present(dictionary, fromServer ? "owner_user.id" : "owner_user_id");
  const Value* conversation = present(dictionary, fromServer ? "id" : "conversation_id");
  const Value* members = present(dictionary, "n_members");
  const Value* name = present(dictionary, "name");
  const Value* noDisturb = present(dictionary, "member_settings_json.no_disturb");
  if (name && name->is_string() && !name->get<std::string>().empty()) copy["conversation_title"] = *name;
  if (!avatars || !type || !owner || !conversation) return false;
  copy["avatar_urls"] = *avatars;
  copy["type"] = *type;
  copy["owner_user_id"] = *owner;
  copy["conversation_id"] = *conversation;
  std::optional<bool> pushes;
  if (noDisturb) {
    const Value* before = present(copy, "noDisturb");
    if (!before || *before != *noDisturb) pushes = truthy(*noDisturb);
    copy["noDisturb"] = *noDisturb;
  } else if (!present(copy, "noDisturb")) {
    if (type->is_string() && type->get<std::string>() == "followers_group") {
      copy["noDisturb"] = 1;
      pushes = true;
    } else {
      copy["noDisturb"] = 0;
    }
  }
  if (members) copy["n_members"] = *members;
  *extension = std::move(copy);
  *ignorePushes = pushes;
  return true;
}

int kwlType(const Value& extension) {
  const Value* type = present(extension, "type");
  if (type && type->is_string()) {
    if (type->get<std::string>() == "group") return 1;
    if (type->get<std::string>() == "followers_group") return 2;
  }
  return 3;
}

std::string kwllistCellTitle(const Value& extension, bool isGroupConversation) {
  if (!isGroupConversation) return "";
  const Value* title = present(extension, "conversation_title");
  const std::string name = title && title->is_string() ? title->get<std::string>() : std::string();
  const Value* members = present(extension, "n_members");
  if (members && members->is_number() && members->get<double>() != 0) {
    const std::string count = members->is_number_integer() ? std::to_string(members->get<std::int64_t>())
                                                           : std::to_string(static_cast<std::int64_t>(members->get<double>()));
    return name + " (" + count + ")";
  }
  return name;
}

std::optional<BlackConversation> blackConversation(const Value& extension) {
  if (!extension.is_object() || extension.empty()) return std::nullopt;
  if (const Value* v = present(extension, "noDisturb"); v && v->is_number()) {
    return BlackConversation{truthy(*v) ? 1 : 0, false};
  }
  const int type = kwlType(extension);
  if (type == 1) return BlackConversation{0, true};
  if (type == 2) return BlackConversation{1, true};
  return std::nullopt;
}

}  // namespace KWLCVSExtension
