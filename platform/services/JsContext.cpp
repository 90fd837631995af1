#include "platform/services/JsContext.h"

#include <duktape.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

namespace services {

namespace {
constexpr const char* kLog = "JsContext";
// What compiling costs, weighed before it starts: the compiler cannot be interrupted.
constexpr long long kCompileNsPerByte = 250;
constexpr const char* kHostKey = "\xff" "host";
constexpr const char* kObjectKey = "\xff" "object";
constexpr const char* kMethodKey = "\xff" "method";
constexpr const char* kContextKey = "\xff" "context";
constexpr const char* kEvalKey = "\xff" "eval";
constexpr const char* kFunctionKey = "\xff" "Function";

std::string errorText(duk_context* ctx) {
  // The error at the top of the stack: its stack trace when it has one, else its text.
  if (duk_is_error(ctx, -1)) {
    duk_get_prop_string(ctx, -1, "stack");
    std::string text = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    return text;
  }
  return duk_safe_to_string(ctx, -1);
}

long long threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

duk_ret_t encodeTop(duk_context* ctx, void*) {
  duk_json_encode(ctx, -1);
  return 1;
}

duk_ret_t callMethod(duk_context* ctx) {
  const duk_idx_t args = duk_get_top(ctx);
  foundation::Value argument = nullptr;
  if (args > 0 && !duk_is_undefined(ctx, 0) && !duk_is_function(ctx, 0)) {
    duk_dup(ctx, 0);
    // A value JSON cannot hold (a cycle) raises inside Duktape: encode it in a safe call.
    if (duk_safe_call(ctx, encodeTop, nullptr, 1, 1) == 0 && duk_is_string(ctx, -1)) {
      // A page's argument is outside input: bounded like every other.
      auto parsed = foundation::parseJsonBounded(duk_get_string(ctx, -1));
      if (parsed) {
        argument = std::move(parsed).value();
      } else {
        foundation::logWarning(kLog, "a bridge call's argument was refused: " + parsed.error().message);
      }
    }
    duk_pop(ctx);
  }
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kObjectKey);
  const std::string object = duk_safe_to_string(ctx, -1);
  duk_pop(ctx);
  duk_get_prop_string(ctx, -1, kMethodKey);
  const std::string method = duk_safe_to_string(ctx, -1);
  duk_pop_2(ctx);
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kHostKey);
  auto* host = static_cast<std::map<std::string, std::map<std::string, JsContext::Method>>*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  if (!host) return 0;
  auto o = host->find(object);
  if (o == host->end()) return 0;
  auto m = o->second.find(method);
  if (m == o->second.end() || !m->second) return 0;
  const JsContext::Method call = m->second;
  call(argument);
  return 0;
}
}  // namespace

// The heap's user data: what its allocations hold, and when the script running now must end
// (processor time of the calling thread). Each allocation carries its size in front of it.
// A script past its time also finds its larger allocations refused (looked at every 64th):
// the engine's own check runs between its instructions, and a script may spend its time in
// the engine's built-ins instead (joining, copying and collecting long strings). Small ones
// are left, for the error that ends the script.
struct JsContext::Heap {
  std::size_t limit = 0;
  std::size_t used = 0;
  long long deadlineNs = 0;  // 0: no script runs
  unsigned allocations = 0;
  std::size_t work = 0;  // the built-ins' work since the time was last looked at
  long long budgetEndNs = 0;  // 0: no shared budget; else when the budget's scripts must end
  bool overran = false;  // the script running now ran past its time

  static constexpr std::size_t kHeader = alignof(std::max_align_t);

  static constexpr std::size_t kSmall = 4096;

  // Large allocations since the time was last looked at, and their bytes: a built-in that
  // makes one string of megabytes at a time (toUpperCase, encodeURIComponent of a long
  // string) spends milliseconds between two of them.
  std::size_t largeBytes = 0;
  static constexpr std::size_t kBytesBetweenLooks = 256u << 10;

  bool pastDeadline(std::size_t size) {
    if (deadlineNs == 0 || size < kSmall) return false;
    largeBytes += size;
    if (!overran && ((++allocations & 63) == 0 || largeBytes >= kBytesBetweenLooks)) {
      largeBytes = 0;
      if (threadCpuNs() > deadlineNs) overran = true;
    }
    return overran;
  }

  static void* allocate(void* udata, duk_size_t size) {
    auto* heap = static_cast<Heap*>(udata);
    if (size > heap->limit - heap->used || heap->pastDeadline(size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    heap->used += size;
    return block + kHeader;
  }
  static void* reallocate(void* udata, void* pointer, duk_size_t size) {
    auto* heap = static_cast<Heap*>(udata);
    if (!pointer) return allocate(udata, size);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && (size - old > heap->limit - heap->used || heap->pastDeadline(size))) return nullptr;
    if (size == 0) {
      release(udata, pointer);
      return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    heap->used = heap->used - old + size;
    return grown + kHeader;
  }
  static void release(void* udata, void* pointer) {
    if (!pointer) return;
    auto* heap = static_cast<Heap*>(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    heap->used -= size;
    std::free(block);
  }
};

extern "C" duk_bool_t kwl_duk_exec_timeout(void* udata) {
  auto* heap = static_cast<JsContext::Heap*>(udata);
  if (!heap || heap->deadlineNs == 0) return 0;
  if (threadCpuNs() > heap->deadlineNs) heap->overran = true;
  return heap->overran;
}

extern "C" duk_bool_t kwl_duk_exec_work(void* udata, duk_size_t units) {
  auto* heap = static_cast<JsContext::Heap*>(udata);
  if (!heap || heap->deadlineNs == 0) return 0;
  if (heap->overran) return 1;
  heap->work += units;
  if (heap->work < (std::size_t{1} << 16)) return 0;
  heap->work = 0;
  return kwl_duk_exec_timeout(udata);
}

JsContext::JsContext(Limits limits) : heap_(std::make_unique<Heap>()) {
  heap_->limit = limits.heapBytes;
  cpuMsPerEvaluation_ = limits.cpuMsPerEvaluation;
  scriptBytes_ = limits.scriptBytes;
  scriptBytesWithin_ = limits.scriptBytesWithin;
  ctx_ = duk_create_heap(&Heap::allocate, &Heap::reallocate, &Heap::release, heap_.get(), nullptr);
  if (!ctx_) {
    foundation::logError(kLog, "could not create a JavaScript heap");
    return;
  }
  duk_push_global_stash(ctx_);
  duk_push_pointer(ctx_, &objects_);
  duk_put_prop_string(ctx_, -2, kHostKey);
  duk_push_pointer(ctx_, this);
  duk_put_prop_string(ctx_, -2, kContextKey);
  // eval, Function and every function's constructor (Function) go through the weighing; the
  // engine's own are kept in the stash, out of the scripts' reach.
  duk_push_global_object(ctx_);
  duk_get_prop_string(ctx_, -1, "eval");
  duk_put_prop_string(ctx_, -3, kEvalKey);
  duk_get_prop_string(ctx_, -1, "Function");
  duk_put_prop_string(ctx_, -3, kFunctionKey);
  duk_push_c_function(ctx_, &JsContext::weighedEval, 1);
  duk_put_prop_string(ctx_, -2, "eval");
  duk_push_c_function(ctx_, &JsContext::weighedFunction, DUK_VARARGS);
  duk_get_prop_string(ctx_, -2, "Function");
  duk_get_prop_string(ctx_, -1, "prototype");  // [global weighed Function Function.prototype]
  duk_dup(ctx_, -3);
  duk_put_prop_string(ctx_, -2, "constructor");
  duk_put_prop_string(ctx_, -3, "prototype");  // the weighed one's: instanceof and Function.prototype
  duk_pop(ctx_);
  duk_put_prop_string(ctx_, -2, "Function");
  duk_pop_2(ctx_);
}

int JsContext::weighedEval(duk_hthread* ctx) { return weighedCompile(ctx, kEvalKey, true); }
int JsContext::weighedFunction(duk_hthread* ctx) { return weighedCompile(ctx, kFunctionKey, false); }

int JsContext::weighedCompile(duk_hthread* ctx, const char* original, bool onlyStrings) {
  const duk_idx_t args = duk_get_top(ctx);
  std::size_t bytes = 0;
  for (duk_idx_t i = 0; i < args; ++i) {
    // eval compiles only a string; the Function constructor every argument as one.
    if (onlyStrings && !duk_is_string(ctx, i)) continue;
    duk_size_t length = 0;
    duk_to_lstring(ctx, i, &length);
    bytes += length;
  }
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kContextKey);
  auto* self = static_cast<JsContext*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  // The error leaves by a long jump: nothing here that needs its destructor is alive then.
  char refusal[256] = "";
  if (self) {
    if (const std::string refused = self->compileRefusal(bytes); !refused.empty()) {
      foundation::logWarning(kLog, refused + "; it is not compiled");
      std::snprintf(refusal, sizeof refusal, "%s; it is not compiled", refused.c_str());
    }
  }
  if (*refusal) return duk_range_error(ctx, "%s", refusal);
  duk_get_prop_string(ctx, -1, original);
  duk_remove(ctx, -2);
  duk_insert(ctx, 0);
  duk_call(ctx, args);
  return 1;
}

std::string JsContext::compileRefusal(std::size_t bytes) {
  std::string refused;
  if (bytes > scriptBytes_) {
    refused = "a script of " + std::to_string(bytes) + " bytes is larger than the bound of " +
              std::to_string(scriptBytes_) + " bytes";
  } else if (bytesLeftWithin_ && bytes > *bytesLeftWithin_) {
    refused = "a script of " + std::to_string(bytes) + " bytes would take the scripts run together past " +
              std::to_string(scriptBytesWithin_) + " bytes";
  } else if (const long long end = heap_->deadlineNs != 0 ? heap_->deadlineNs : heap_->budgetEndNs;
             end != 0 && threadCpuNs() + (long long)bytes * kCompileNsPerByte > end) {
    refused = "a script of " + std::to_string(bytes) +
              " bytes would take longer to compile than the " +
              (heap_->budgetEndNs != 0 ? "scripts' shared time" : "running script's time") + " has left";
  }
  if (refused.empty() && bytesLeftWithin_) *bytesLeftWithin_ -= bytes;
  return refused;
}

JsContext::~JsContext() {
  if (ctx_) duk_destroy_heap(ctx_);
}

std::optional<std::string> JsContext::evaluate(const std::string& script) {
  if (!ctx_) return std::nullopt;
  // The compiler runs before the time-out can end anything: a source past the bounds is
  // refused before it starts.
  if (const std::string refused = compileRefusal(script.size()); !refused.empty()) {
    foundation::logWarning(kLog, refused + "; it is not compiled");
    if (exceptionHandler_) exceptionHandler_("RangeError: " + refused + "; it is not compiled");
    return std::nullopt;
  }
  // A script evaluated from a bridge call of another keeps the outer one's deadline.
  const long long outer = heap_->deadlineNs;
  const long long now = threadCpuNs();
  if (outer == 0 && heap_->budgetEndNs != 0 && now >= heap_->budgetEndNs) {
    if (exceptionHandler_) exceptionHandler_("RangeError: execution timeout (the scripts' shared time was spent)");
    return std::nullopt;
  }
  long long own = now + cpuMsPerEvaluation_ * 1'000'000LL;
  if (heap_->budgetEndNs != 0) own = std::min(own, heap_->budgetEndNs);
  heap_->deadlineNs = outer != 0 ? std::min(outer, own) : own;
  heap_->work = 0;
  const duk_int_t failed = duk_peval_lstring(ctx_, script.data(), script.size());
  heap_->deadlineNs = outer;
  if (outer == 0) heap_->overran = false;
  if (failed != 0) {
    const std::string message = errorText(ctx_);
    duk_pop(ctx_);
    if (exceptionHandler_) exceptionHandler_(message);
    return std::nullopt;
  }
  std::optional<std::string> result;
  if (!duk_is_undefined(ctx_, -1) && !duk_is_null(ctx_, -1)) result = duk_safe_to_string(ctx_, -1);
  duk_pop(ctx_);
  return result;
}

void JsContext::evaluateWithin(long cpuMs, const std::function<void()>& evaluations) {
  // Nested budgets keep the outer one's end when it is sooner.
  const long long outer = heap_->budgetEndNs;
  const long long own = threadCpuNs() + cpuMs * 1'000'000LL;
  heap_->budgetEndNs = outer != 0 ? std::min(outer, own) : own;
  // Nested ones share the outer one's bytes.
  const bool outermost = !bytesLeftWithin_;
  if (outermost) bytesLeftWithin_ = scriptBytesWithin_;
  evaluations();
  if (outermost) bytesLeftWithin_.reset();
  heap_->budgetEndNs = outer;
}

void JsContext::setValue(const std::string& name, const foundation::Value& value) {
  if (!ctx_) return;
  const std::string json = value.dump();
  duk_push_global_object(ctx_);
  duk_push_lstring(ctx_, json.data(), json.size());
  duk_json_decode(ctx_, -1);
  duk_put_prop_lstring(ctx_, -2, name.data(), name.size());
  duk_pop(ctx_);
}

void JsContext::setObject(const std::string& name, std::map<std::string, Method> methods) {
  if (!ctx_) return;
  duk_push_global_object(ctx_);
  duk_push_object(ctx_);
  for (const auto& [method, call] : methods) {
    duk_push_c_function(ctx_, callMethod, DUK_VARARGS);
    duk_push_lstring(ctx_, name.data(), name.size());
    duk_put_prop_string(ctx_, -2, kObjectKey);
    duk_push_lstring(ctx_, method.data(), method.size());
    duk_put_prop_string(ctx_, -2, kMethodKey);
    duk_put_prop_lstring(ctx_, -2, method.data(), method.size());
  }
  duk_put_prop_lstring(ctx_, -2, name.data(), name.size());
  duk_pop(ctx_);
  objects_[name] = std::move(methods);
}

}  // namespace services
