#include "platform/services/CallLog.h"

namespace services {

void CallLog::record(std::string name, foundation::Value args) {
  std::lock_guard lock(mutex_);
  calls_.push_back({std::move(name), std::move(args)});
}

std::vector<Call> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> CallLog::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const auto& c : calls_) out.push_back(c.name);
  return out;
}

std::size_t CallLog::count(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& c : calls_) n += c.name == name ? 1 : 0;
  return n;
}

foundation::Value CallLog::last(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->name == name) return it->args;
  }
  return nullptr;
}

void CallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

}  // namespace services
