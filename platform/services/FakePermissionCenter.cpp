#include "platform/services/FakePermissionCenter.h"

#include "platform/foundation/DispatchQueue.h"

namespace services {

using foundation::Value;

PermissionStatus FakePermissionCenter::status(PermissionKind kind) const {
  std::lock_guard lock(mutex_);
  auto it = states_.find(kind);
  return it == states_.end() ? initial_ : it->second;
}

void FakePermissionCenter::setStatus(PermissionKind kind, PermissionStatus status) {
  calls.record("set_status", Value{{"kind", static_cast<int>(kind)}, {"status", static_cast<int>(status)}});
  std::lock_guard lock(mutex_);
  states_[kind] = status;
}

void FakePermissionCenter::setRequestAnswer(PermissionStatus answer) {
  std::lock_guard lock(mutex_);
  requestAnswer_ = answer;
}

void FakePermissionCenter::requestAccess(PermissionKind kind, std::function<void(PermissionStatus)> completion) {
  calls.record("request_access", Value{{"kind", static_cast<int>(kind)}});
  PermissionStatus answer;
  {
    std::lock_guard lock(mutex_);
    auto it = states_.find(kind);
    answer = it == states_.end() ? initial_ : it->second;
    if (answer == PermissionStatus::NotDetermined) answer = states_[kind] = requestAnswer_;
  }
  if (completion) foundation::mainQueue().async([completion = std::move(completion), answer] { completion(answer); });
}

}  // namespace services
