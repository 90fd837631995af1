#pragma once
// The plumbing that every reactive feature call shares: build the body, send it with
// KWLNetworkingManager::kwl_POST, and map the reply to a model, a list, a plain value, an
// acknowledgement or a page. The feature categories (KWLNetworkingManager+*.h) are written
// with these, one line or so per operation.
//
// Threads: main queue only, like KWLNetworkingManager. Included by the category sources
// only (it brings the whole JSON header).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/foundation/Json.h"

#include "models/base/KWLBaseModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Value.h"

namespace kwl_feature {

using NextURL = std::optional<std::string>;
template <class M>
using List = std::vector<std::shared_ptr<M>>;
template <class M>
using Page = std::tuple<std::string, List<M>>;

// An argument that may be absent: its value, or JSON null.
template <class T>
foundation::Value safeObject(const std::optional<T>& value) {
  return value ? foundation::Value(*value) : foundation::Value(nullptr);
}
// Every entry of `base`, then every entry of `more` (a later key wins); values that are
// not dictionaries add nothing.
foundation::Value merged(const foundation::Value& base, const foundation::Value& more);

// The decoded reply of a successful request.
const foundation::Value& body(const net::HttpReply& reply);
// The value at a key path of the reply; JSON null when it is missing.
foundation::Value rawAt(const net::HttpReply& reply, std::string_view keyPath);
// The text at a key path; the empty text when it is missing, null or not a text.
std::string textAt(const net::HttpReply& reply, std::string_view keyPath);
// meta.next_url, or the end sentinel.
std::string nextURL(const net::HttpReply& reply);

template <class M>
std::shared_ptr<M> modelAt(const net::HttpReply& reply, std::string_view keyPath) {
  return KWLBaseModel::objectWithKeyValues<M>(foundation::findPath(body(reply), keyPath));
}
template <class M>
List<M> modelsAt(const net::HttpReply& reply, std::string_view keyPath) {
  const foundation::Value* list = foundation::findPath(body(reply), keyPath);
  return list ? KWLBaseModel::objectArrayWithKeyValuesArray<M>(*list) : List<M>();
}

// The signed POST of a feature call.
inline rx::Signal<net::HttpReply> post(std::string_view path, const foundation::Value& parameters) {
  return KWLNetworkingManager::kwl_POST(path, parameters);
}
// True once the request succeeded.
rx::Signal<bool> acknowledged(std::string_view path, const foundation::Value& parameters);

template <class M>
rx::Signal<std::shared_ptr<M>> model(std::string_view path, const foundation::Value& parameters,
                                     std::string_view keyPath) {
  const std::string key(keyPath);
  return post(path, parameters).map([key](const net::HttpReply& reply) { return modelAt<M>(reply, key); });
}

// One page of a list: the next URL (when not empty) in place of `path`, the same body.
template <class M>
rx::Signal<Page<M>> page(std::string_view path, const NextURL& next, const foundation::Value& parameters,
                         std::string_view listKeyPath) {
  const std::string key(listKeyPath);
  return post(KWLNetworkingManager::pathWithNextURL(path, next), parameters)
      .map([key](const net::HttpReply& reply) { return Page<M>(nextURL(reply), modelsAt<M>(reply, key)); });
}

}  // namespace kwl_feature
