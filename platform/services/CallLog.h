#pragma once
// What a scripted fake was asked to do, in order: a call's name and its arguments as a
// dictionary. Tests read it; fakes write it. Any thread (one lock).
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "platform/foundation/Value.h"

namespace services {

struct Call {
  std::string name;
  foundation::Value args;  // a dictionary, or null
};

class CallLog {
 public:
  void record(std::string name, foundation::Value args = nullptr);
  std::vector<Call> calls() const;
  // The names in order.
  std::vector<std::string> names() const;
  std::size_t count(const std::string& name) const;
  // The arguments of the last call of that name, or null when there was none.
  foundation::Value last(const std::string& name) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

}  // namespace services
