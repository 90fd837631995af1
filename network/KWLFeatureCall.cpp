#include "network/KWLFeatureCall.h"

#include "platform/foundation/Json.h"

namespace kwl_feature {

foundation::Value merged(const foundation::Value& base, const foundation::Value& more) {
  foundation::Value all = foundation::Value::object();
  for (const auto* part : {&base, &more}) {
    if (!part->is_object()) continue;
    for (auto it = part->begin(); it != part->end(); ++it) all[it.key()] = *it;
  }
  return all;
}

const foundation::Value& body(const net::HttpReply& reply) {
  static const foundation::Value kNull;
  return reply.json ? *reply.json : kNull;
}

foundation::Value rawAt(const net::HttpReply& reply, std::string_view keyPath) {
  const foundation::Value* value = foundation::findPath(body(reply), keyPath);
  return value && !value->is_discarded() ? *value : foundation::Value(nullptr);
}

std::string textAt(const net::HttpReply& reply, std::string_view keyPath) {
  return foundation::textAt(body(reply), keyPath).value_or("");
}

std::string nextURL(const net::HttpReply& reply) { return KWLNetworkingManager::suitableNextURLPath(body(reply)); }

rx::Signal<bool> acknowledged(std::string_view path, const foundation::Value& parameters) {
  return post(path, parameters).map([](const net::HttpReply&) { return true; });
}

}  // namespace kwl_feature
