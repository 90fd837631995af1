#pragma once
// Permission states kept in <data root>/Library/Preferences/services.permissions.plist.
// Absent entries read as granted (Authorized), as on a desktop; a damaged file is moved
// aside. The file follows the current data root. A request of a kind that was reset to
// NotDetermined is answered with `requestAnswer` (default Authorized). Any thread.
#include <map>
#include <mutex>
#include <string>

#include "platform/services/PermissionCenter.h"

namespace services {

class LocalPermissionCenter : public PermissionCenter {
 public:
  explicit LocalPermissionCenter(PermissionStatus requestAnswer = PermissionStatus::Authorized);

  PermissionStatus status(PermissionKind kind) const override;
  void setStatus(PermissionKind kind, PermissionStatus status) override;
  void requestAccess(PermissionKind kind, std::function<void(PermissionStatus)> completion) override;

  std::string path() const;

 private:
  void loadIfNeeded() const;  // under mutex_
  void save();                // under mutex_

  PermissionStatus requestAnswer_;
  mutable std::mutex mutex_;
  mutable std::string loadedPath_;
  mutable std::map<PermissionKind, PermissionStatus> states_;
};

}  // namespace services
