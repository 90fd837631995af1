#pragma once
// In-memory permissions for tests: every kind starts at `initial`; requests of an
// undetermined kind are answered with `requestAnswer` on the main queue. Calls
// "set_status" {kind, status} and "request_access" {kind}. Any thread.
#include <map>
#include <mutex>

#include "platform/services/CallLog.h"
#include "platform/services/PermissionCenter.h"

namespace services {

class FakePermissionCenter : public PermissionCenter {
 public:
  explicit FakePermissionCenter(PermissionStatus initial = PermissionStatus::Authorized) : initial_(initial) {}

  PermissionStatus status(PermissionKind kind) const override;
  void setStatus(PermissionKind kind, PermissionStatus status) override;
  void requestAccess(PermissionKind kind, std::function<void(PermissionStatus)> completion) override;

  void setRequestAnswer(PermissionStatus answer);
  CallLog calls;

 private:
  mutable std::mutex mutex_;
  PermissionStatus initial_;
  PermissionStatus requestAnswer_ = PermissionStatus::Authorized;
  std::map<PermissionKind, PermissionStatus> states_;
};

}  // namespace services
