// A page's script calling the host through the bridge with hostile arguments: each call
// arrives once, with the value or with null, and the context stays usable. A script that
// runs or grows without end is ended at its time or memory bound.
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
    // The bridge's bounds are under test here, not the script's time and memory (the widest
    // values take more of both than a page's script is given).
    services::JsContext js(services::JsContext::Limits{.cpuMsPerEvaluation = 20000, .heapBytes = 512u << 20});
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

// Scripts that would hold the thread or the memory for ever end with an error the handler
// hears, within their bound; the context stays usable, and a script within the bounds runs.
TEST(JsBridge, ScriptsEndAtTheirTimeAndMemoryBounds) {
  // A megabyte of 'a' and a needle of half a megabyte of 'a' and one 'b': a plain search
  // compares half a megabyte at each of half a million places.
  const std::string kLongSearch =
      "var h = 'a'; while (h.length < 1048576) h += h; var n = h.substring(0, 500000) + 'b'; ";
  struct Row {
    const char* name;
    std::string script;
    const char* error;  // in the exception's message; "" for none
  };
  const std::vector<Row> rows = {
      {"an endless loop", "for (;;) {}", "execution timeout"},
      {"an endless loop that catches its error", "for (;;) { try { for (;;) {} } catch (e) {} }", "execution timeout"},
      {"an endless recursion of calls", "function f() { for (var i = 0; i < 1e9; ++i) {} f(); } f();",
       "execution timeout"},
      {"a regular expression that backtracks for ever", "/(a+)+$/.test(new Array(40).join('a') + '!')", "RangeError"},
      {"ever longer strings kept", "var kept = []; for (var s = 'x';;) { s = s + s + 'y'; kept.push(s); }", "alloc"},
      {"a list grown without end", "var list = []; for (;;) list.push({a: list.length, b: 'value'});", ""},
      {"a script within its bounds", "var t = 0; for (var i = 0; i < 1000; ++i) t += i; t;", ""},
      // Built-ins that loop by themselves, without instructions of the script's between (each
      // takes seconds unbounded: a length may be set up to 2^32 - 1).
      {"a plain search matching half a megabyte at every place", kLongSearch + "h.indexOf(n)", "execution timeout"},
      {"a plain replace of such a needle", kLongSearch + "h.replace(n, 'x').length", "execution timeout"},
      {"a plain split by such a needle", kLongSearch + "h.split(n).length", "execution timeout"},
      {"every index of a sparse length", "Array.prototype.every.call({length: 3e7}, function () { return true; })",
       "execution timeout"},
      {"a sparse length searched from its end", "Array.prototype.lastIndexOf.call({length: 3e7}, 1)",
       "execution timeout"},
      {"a sparse length reversed", "Array.prototype.reverse.call({length: 3e7}).length", "execution timeout"},
      {"a sparse length joined", "Array.prototype.join.call({length: 3e6}, '').length", "execution timeout"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    services::JsContext js(services::JsContext::Limits{.cpuMsPerEvaluation = 200, .heapBytes = 8u << 20});
    std::string exception;
    js.setExceptionHandler([&](const std::string& message) { exception = message; });
    const auto result = js.evaluate(row.script);
    if (std::string(row.name) == "a script within its bounds") {
      EXPECT_EQ(result, "499500");
      EXPECT_EQ(exception, "");
    } else {
      EXPECT_FALSE(result.has_value());
      // Growth without end meets the memory bound or the time bound, whichever is first.
      EXPECT_NE(exception.find(*row.error ? row.error : "Error"), std::string::npos) << exception;
    }
    EXPECT_EQ(js.evaluate("1 + 1"), "2");
  }
}

}  // namespace

namespace {

// `terms` additions in one expression: the compiler's work grows with it, and nothing of the
// script runs before it is compiled whole.
std::string longSum(std::size_t bytes, const std::string& tail) {
  std::string script = "var x = 1";
  while (script.size() + tail.size() + 2 < bytes) script += "+1";
  return script + ";" + tail;
}

}  // namespace

// A source is weighed before the compiler sees it, since the compiler cannot be interrupted:
// one past its own bound, or past what the scripts of one page may take together, is not
// compiled, and the handler hears why; scripts within the bounds run, and the context stays
// usable.
TEST(JsBridge, SourcesPastTheirBoundsAreNotCompiled) {
  const services::JsContext::Limits limits;
  struct Row {
    const char* name;
    std::vector<std::string> scripts;  // run inside one evaluateWithin
    int ran;                           // how many of them set their flag
    const char* error;                 // in the last exception's message; "" for none
  };
  std::vector<std::string> fourOfThirty;
  for (int i = 0; i < 4; ++i) fourOfThirty.push_back(longSum(30u << 10, "ran = ran + 1;"));
  const std::vector<Row> rows = {
      {"an inline script of 3.8 MB (481 ms of compiling)", {longSum(3800000, "ran = ran + 1;")}, 0,
       "larger than the bound of 32768 bytes"},
      {"a script of 40 kB", {longSum(40u << 10, "ran = ran + 1;")}, 0, "larger than the bound"},
      {"four scripts of 30 kB: the fourth would pass 96 kB together", fourOfThirty, 3,
       "would take the scripts run together past 98304 bytes"},
      {"a script just within its bound", {longSum(limits.scriptBytes, "ran = ran + 1;")}, 1, ""},
      {"a small script after a refused one still runs", {longSum(3800000, "ran = ran + 1;"), "ran = ran + 1;"}, 1,
       "larger than the bound"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Time enough for the compiling of what passes on a slow machine: the bound is on bytes.
    services::JsContext js(services::JsContext::Limits{.cpuMsPerEvaluation = 2000});
    std::string exception;
    js.setExceptionHandler([&](const std::string& message) { exception = message; });
    js.evaluate("var ran = 0;");
    js.evaluateWithin(5000, [&] {
      for (const auto& script : row.scripts) js.evaluate(script);
    });
    EXPECT_EQ(js.evaluate("ran"), std::to_string(row.ran));
    if (*row.error) {
      EXPECT_NE(exception.find(row.error), std::string::npos) << exception;
      EXPECT_NE(exception.find("not compiled"), std::string::npos) << exception;
    } else {
      EXPECT_EQ(exception, "");
    }
    // Outside evaluateWithin each script is weighed alone.
    EXPECT_EQ(js.evaluate(longSum(30u << 10, "2 + 2;")), "4");
  }
  // A script whose compiling would outlast what the shared bound has left is not started.
  services::JsContext js;
  std::string exception;
  js.setExceptionHandler([&](const std::string& message) { exception = message; });
  js.evaluateWithin(2, [&] { js.evaluate(longSum(30u << 10, "var ran = 1;")); });
  EXPECT_NE(exception.find("longer to compile than the scripts' shared time has left"), std::string::npos) << exception;
  EXPECT_EQ(js.evaluate("typeof ran"), "undefined");
}

// A source a script makes and hands to eval or to the Function constructor is weighed as a
// script's is before the compiler sees it: past a bound the script gets a RangeError it may
// catch, and nothing is compiled (a 2 MB expression made by doubling a string and evaluated
// cost 550 ms of compiling; a page's evals share its 96 kB). Sources within the bounds compile and behave as they did.
TEST(JsBridge, SourcesAScriptMakesAreWeighedBeforeTheyCompile) {
  // A made source of `bytes` bytes, "1+1+...+1".
  auto made = [](std::size_t bytes) {
    return "var s = '1+'; while (s.length < " + std::to_string(bytes) + ") s += s; s = s.substring(0, " +
           std::to_string(bytes - 1) + ") + '1'; ";
  };
  struct Row {
    const char* name;
    std::string script;
    std::string result;  // the completion value
    bool withinPage;     // run inside one evaluateWithin
  };
  const std::vector<Row> rows = {
      {"eval of 1 MB", made(1u << 20) + "try { eval(s); 'compiled' } catch (e) { e.name + ': ' + e.message }",
       "RangeError: a script of 1048576 bytes is larger than the bound of 32768 bytes; it is not compiled", false},
      {"the Function constructor", made(40000) + "try { new Function('x', s); 'compiled' } catch (e) { e.name }",
       "RangeError", false},
      {"a function's constructor", made(40000) + "try { (function () {}).constructor(s); 'compiled' } catch (e) { e.name }",
       "RangeError", false},
      {"evals that together pass a page's 96 kB", made(30000) +
           "var n = 0; try { for (var i = 0; i < 5; ++i) { eval(s); ++n; } } catch (e) {} n", "3", true},
      {"eval within the bounds", "eval('var v = 40;'); eval('v + 2')", "42", false},
      {"eval of what is not a string", "eval(7) === 7 && eval() === undefined", "true", false},
      {"the Function constructor within the bounds", "new Function('a', 'b', 'return a + b')(2, 3)", "5", false},
      {"Function and its prototype", "(function () {}) instanceof Function && typeof Function.prototype.bind === 'function' && "
                                     "(function () {}).constructor === Function",
       "true", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    services::JsContext js(services::JsContext::Limits{.cpuMsPerEvaluation = 2000});
    std::optional<std::string> result;
    if (row.withinPage) {
      js.evaluateWithin(5000, [&] { result = js.evaluate(row.script); });
    } else {
      result = js.evaluate(row.script);
    }
    EXPECT_EQ(result.value_or("(none)"), row.result);
  }
}

// A built-in that makes one string of megabytes at a time (toUpperCase, encodeURIComponent)
// looks at the script's time by the bytes it allocates, not only every 64th large block: a
// script past its time cannot go on making megabytes (a loop of toUpperCase over 2 MB ran
// 350 ms against a bound of 20).
TEST(JsBridge, AScriptPastItsTimeCannotAllocateMegabytes) {
  // Eight upper-cased copies of 2 MB take far more than 5 ms (tens on any build) in about
  // 250 instructions and fewer than 64 large blocks: only the bytes show the time spent.
  services::JsContext js(services::JsContext::Limits{.cpuMsPerEvaluation = 5});
  std::string exception;
  js.setExceptionHandler([&](const std::string& message) { exception = message; });
  EXPECT_EQ(js.evaluate("var s = 'ab'; for (var i = 0; i < 20; i++) s += s; "
                        "for (var j = 0; j < 8; j++) s.toUpperCase(); 'done'")
                .value_or("(none)"),
            "(none)");
  EXPECT_NE(exception.find("Error"), std::string::npos) << exception;
  EXPECT_EQ(js.evaluate("1 + 1"), "2");
}
