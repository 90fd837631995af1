// Deep and wide JSON against the two bounded parsers (the program's and kwl-server's): the
// input is a recipe that builds JSON text (open a list or a dictionary, repeat the last
// opening many times, add scalars or many of them, close, insert bytes), or is taken as
// text itself. Both parsers must agree; a value they accept nests no deeper than the bound,
// and copying it, writing it and reading it again keep its shape. Nothing may crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "server/core/BoundedJson.h"

namespace {

constexpr std::size_t kMaxText = 4u << 20;

int depthOf(const nlohmann::json& v, int limit) {
  if (!v.is_structured() || limit < 0) return 0;
  int deepest = 0;
  for (const auto& item : v) {
    const int d = depthOf(item, limit - 1);
    if (d > deepest) deepest = d;
  }
  return deepest + 1;
}

std::string build(FuzzedDataProvider& input) {
  std::string text;
  std::vector<char> open;  // the closers owed
  while (input.remaining_bytes() > 0 && text.size() < kMaxText) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0:
        if (!open.empty() && open.back() == '}') text += "\"k\":";
        text += '[';
        open.push_back(']');
        break;
      case 1:
        if (!open.empty() && open.back() == '}') text += "\"k\":";
        text += '{';
        open.push_back('}');
        break;
      case 2: {  // the same opening many times over: a deep value in a few input bytes
        const auto times = input.ConsumeIntegralInRange<std::size_t>(1, 200000);
        const bool list = input.ConsumeBool();
        for (std::size_t i = 0; i < times && text.size() < kMaxText; ++i) {
          if (!open.empty() && open.back() == '}') text += "\"k\":";
          text += list ? '[' : '{';
          open.push_back(list ? ']' : '}');
        }
        break;
      }
      case 3:
        if (!open.empty()) {
          if (text.back() == ':') text += "null";
          text += open.back();
          open.pop_back();
          if (!open.empty()) text += ',';
        }
        break;
      case 4: {  // many scalars: a wide value
        const auto times = input.ConsumeIntegralInRange<std::size_t>(1, 20000);
        for (std::size_t i = 0; i < times && text.size() < kMaxText; ++i) {
          if (!open.empty() && open.back() == '}') text += "\"k" + std::to_string(i) + "\":";
          text += "1,";
        }
        break;
      }
      case 5: text += input.ConsumeRandomLengthString(16); break;  // anything, even quotes
      case 6: text += "\"[{\\\"\""; break;                          // brackets inside a text
      default: {  // close everything still open
        const bool tidy = input.ConsumeBool();
        while (!open.empty() && tidy) {
          if (!text.empty() && (text.back() == ',' || text.back() == ':')) text.pop_back();
          text += open.back();
          open.pop_back();
        }
        break;
      }
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string text = input.ConsumeBool() ? build(input) : input.ConsumeRemainingBytesAsString();

  auto program = foundation::parseJsonBounded(text);
  kwlserver::BoundedJson::Failure why = kwlserver::BoundedJson::Failure::unknown;
  auto server = kwlserver::BoundedJson::parse(text, {}, &why);
  FUZZ_CHECK(program.ok() == server.has_value());
  if (!program.ok()) {
    FUZZ_CHECK(program.error().code == static_cast<int>(why));
    return 0;
  }
  const foundation::Value& value = program.value();
  FUZZ_CHECK(depthOf(value, 70) <= foundation::JsonLimits{}.maxDepth);
  FUZZ_CHECK(value == *server);
  const foundation::Value copy = value;
  const std::string written = foundation::toJsonText(copy);
  auto again = foundation::parseJsonBounded(written);
  FUZZ_CHECK(again.ok());
  // (Equality is not asked: a number past the range of a double is written as null.)
  FUZZ_CHECK(depthOf(again.value(), 70) == depthOf(value, 70));
  return 0;
}
