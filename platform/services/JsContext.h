#pragma once
// A JavaScript context on Duktape for a page's scripts: scripts are evaluated in one
// global environment; the host adds values (from JSON) and objects whose methods call
// back into C++ with their first argument as JSON. An exception in a script goes to the
// exception handler (when set) and leaves the context usable. Each evaluation has a bound
// on the processor time it takes, and the context's heap a bound on its bytes: a script
// past either ends with a RangeError ("execution timeout", "alloc failed") that goes to the
// exception handler, and the context stays usable. The engine compiles a script whole before
// it runs, and its compiler cannot be interrupted: a script's source has a bound on its bytes,
// and so have all the scripts of one evaluateWithin together; one past them is not compiled
// (a RangeError saying so goes to the exception handler, and to the log). So is a source a
// script makes and hands to eval or to the Function constructor: it throws that RangeError
// into the script instead.
// Not thread-safe: one thread at a time.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

struct duk_hthread;

namespace services {

class JsContext {
 public:
  using Method = std::function<void(const foundation::Value& argument)>;
  struct Limits {
    long cpuMsPerEvaluation = 20;
    std::size_t heapBytes = 8u << 20;
    // Compiling takes about 0.13-0.3 ms of processor time per kB of dense source.
    std::size_t scriptBytes = 32u << 10;
    std::size_t scriptBytesWithin = 96u << 10;  // all the evaluations of one evaluateWithin
  };

  JsContext() : JsContext(Limits{}) {}
  explicit JsContext(Limits limits);
  ~JsContext();
  JsContext(const JsContext&) = delete;
  JsContext& operator=(const JsContext&) = delete;

  // The script's completion value as text (undefined and null as nullopt), or nullopt
  // after an exception.
  std::optional<std::string> evaluate(const std::string& script);
  // Runs `evaluations` (calls of evaluate) within one shared bound of `cpuMs` of processor
  // time besides each one's own: once it is spent, a script running ends with its time-out
  // error and the ones after it are not run (the exception handler hears each). Their
  // sources together are bounded by Limits::scriptBytesWithin, and a script whose compiling
  // (weighed by its bytes) would end past the shared bound is not compiled either.
  void evaluateWithin(long cpuMs, const std::function<void()>& evaluations);
  // A global of that name holding the value (JSON).
  void setValue(const std::string& name, const foundation::Value& value);
  // A global object of that name whose methods call back. An argument that has no JSON
  // form (a function, undefined, a cycle), or whose JSON text passes the bounds of
  // foundation::parseJsonBounded (too deep, too large), arrives as JSON null.
  void setObject(const std::string& name, std::map<std::string, Method> methods);
  void setExceptionHandler(std::function<void(const std::string& message)> handler) {
    exceptionHandler_ = std::move(handler);
  }

 public:
  struct Heap;  // for the engine's time-out check

 private:
  // Why a source of `bytes` is not compiled now ("" when it may be), and the bytes taken
  // from what the scripts of an evaluateWithin may still compile when it may.
  std::string compileRefusal(std::size_t bytes);
  // eval and the Function constructor: the source a script made is weighed the same way
  // before the engine's own compiles it (a RangeError when it is not compiled).
  static int weighedEval(duk_hthread* ctx);
  static int weighedFunction(duk_hthread* ctx);
  static int weighedCompile(duk_hthread* ctx, const char* original, bool onlyStrings);
  std::unique_ptr<Heap> heap_;  // the allocator's count and the running script's deadline
  duk_hthread* ctx_ = nullptr;
  long cpuMsPerEvaluation_ = 0;
  std::size_t scriptBytes_ = 0;
  std::size_t scriptBytesWithin_ = 0;
  std::optional<std::size_t> bytesLeftWithin_;  // inside evaluateWithin: what its scripts may still take
  std::function<void(const std::string&)> exceptionHandler_;
  std::map<std::string, std::map<std::string, Method>> objects_;
};

}  // namespace services
