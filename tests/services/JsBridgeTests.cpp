// A page's script calling the host through the bridge with hostile arguments: each call
// arrives once, with the value or with null, and the context stays usable.
#include <gtest/gtest.h>
#include "platform/foundation/Json.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/services/JsContext.h"

namespace {

TEST(JsBridge, HostileArgumentsArriveBoundedOrAsNull) {
  struct Row {
    const char* name;
    std::string script;             // builds `v` and calls host.take(v)
    std::optional<int> depth;       // nesting of the value received; nullopt: null received
  };
  auto nested = [](int levels, const char* open, const char* close) {
    return "var v = 1; for (var i = 0; i < " + std::to_string(levels) + "; ++i) { v = " + open + "v" + close +
           "; } host.take(v);";
  };
  const std::vector<Row> rows = {
      {"64 lists", nested(64, "[", "]"), 64},
      {"64 dictionaries", nested(64, "{a:", "}"), 64},
      {"65 lists", nested(65, "[", "]"), std::nullopt},
      {"65 dictionaries", nested(65, "{a:", "}"), std::nullopt},
      {"900 lists (under the engine's own limit)", nested(900, "[", "]"), std::nullopt},
      {"100000 dictionaries (past the engine's own limit)", nested(100000, "{a:", "}"), std::nullopt},
      {"a cycle", "var v = {}; v.self = v; host.take(v);", std::nullopt},
      {"wide", "var v = {}; for (var i = 0; i < 100000; ++i) v['k' + i] = [i]; host.take(v);", 2},
      {"a function", "host.take(function () {});", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    services::JsContext js;
    int calls = 0;
    foundation::Value received;
    js.setObject("host", {{"take", [&](const foundation::Value& v) {
                             ++calls;
                             received = v;
                           }}});
    std::string exception;
    js.setExceptionHandler([&](const std::string& message) { exception = message; });
    js.evaluate(row.script);
    EXPECT_EQ(calls, 1) << exception;
    if (!row.depth) {
      EXPECT_TRUE(received.is_null()) << received.type_name();
    } else {
      int depth = 0;
      const foundation::Value* v = &received;
      while (v->is_structured() && !v->empty()) {
        ++depth;
        v = v->is_array() ? &(*v)[0] : &v->begin().value();
      }
      EXPECT_EQ(depth, *row.depth);
    }
    EXPECT_EQ(js.evaluate("1 + 1"), "2");
  }
}

}  // namespace
