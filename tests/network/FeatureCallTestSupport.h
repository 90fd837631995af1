#pragma once
// Table-driven tests of the feature calls against the fake API server: each row names a
// call, the path and body the server must receive, the server's reply and the value the
// call must yield, rendered as JSON by describe() (models by their key values, lists as
// arrays, tuples as arrays in member order). Main thread.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "models/base/KWLBaseModel.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Signal.h"
#include "tests/network/ApiTestSupport.h"

namespace kwltest {

using foundation::Value;

inline Value describe(bool v) { return v; }
inline Value describe(const std::string& v) { return v; }
inline Value describe(const Value& v) { return v; }
inline Value describe(const net::HttpReply& reply) { return reply.json ? *reply.json : Value(); }
template <class M, class = std::enable_if_t<std::is_base_of_v<KWLBaseModel, M>>>
Value describe(const std::shared_ptr<M>& model) {
  return model ? model->keyValues() : Value();
}
template <class T>
Value describe(const std::vector<T>& list);
template <class... T>
Value describe(const std::tuple<T...>& tuple);

template <class T>
Value describe(const std::vector<T>& list) {
  Value out = Value::array();
  for (const auto& item : list) out.push_back(describe(item));
  return out;
}
template <class... T>
Value describe(const std::tuple<T...>& tuple) {
  Value out = Value::array();
  std::apply([&out](const auto&... member) { (out.push_back(describe(member)), ...); }, tuple);
  return out;
}

// A call whose value is rendered by describe().
template <class F>
std::function<rx::Signal<Value>()> described(F call) {
  return [call] { return call().map([](const auto& value) { return describe(value); }); };
}

struct CallCase {
  std::string name;
  std::function<rx::Signal<Value>()> call;
  std::string path;  // as received, with "?query" when there is one
  Value body;        // the received body
  std::string reply;  // the server's answer (JSON, status 200)
  Value expected;    // describe() of the value yielded
};

// One block call of the wallet family: it gets the test's blocks.
struct BlockCase {
  std::string name;
  std::function<void(KWLNetworkingManager::Success, KWLNetworkingManager::Failure)> call;
  std::string path;
  Value body;
};

inline constexpr const char* kAck = R"({"meta":{},"data":{}})";

class FeatureCallTest : public ApiTest {
 protected:
  void SetUp() override;
  // Adds a WeChat app key to the running variant and, when given, other top-level sections.
  void writeFullConfiguration(const std::string& extraSectionsJson = "");
  // Runs each row: exactly one request with that path and body, one value equal to
  // `expected`, then completion.
  void runCases(const std::vector<CallCase>& cases);
  void runBlockCases(const std::vector<BlockCase>& cases);
};

}  // namespace kwltest
