#include "platform/services/LocalPermissionCenter.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

namespace services {

using foundation::Value;

namespace {
constexpr PermissionKind kKinds[] = {PermissionKind::Notifications, PermissionKind::AddressBook,
                                     PermissionKind::Location, PermissionKind::Camera, PermissionKind::Microphone,
                                     PermissionKind::Photos};

bool validStatus(std::int64_t n) {
  return n >= static_cast<int>(PermissionStatus::NotDetermined) &&
         n <= static_cast<int>(PermissionStatus::AuthorizedWhenInUse);
}
}  // namespace

LocalPermissionCenter::LocalPermissionCenter(PermissionStatus requestAnswer) : requestAnswer_(requestAnswer) {}

std::string LocalPermissionCenter::path() const {
  return foundation::joinPath(foundation::DataRoot::shared().preferences(), "services.permissions.plist");
}

void LocalPermissionCenter::loadIfNeeded() const {
  std::string file = path();
  if (file == loadedPath_) return;
  loadedPath_ = file;
  states_.clear();
  if (!foundation::fileExists(file)) return;
  auto plist = foundation::readPropertyList(file);
  if (!plist || !plist->is_object()) {
    std::string aside = foundation::moveAside(file);
    foundation::logWarning("LocalPermissionCenter", "damaged permission file moved aside: " + aside);
    return;
  }
  for (PermissionKind kind : kKinds) {
    auto n = foundation::integerAt(*plist, permissionKindName(kind));
    if (n && validStatus(*n)) states_[kind] = static_cast<PermissionStatus>(*n);
  }
}

void LocalPermissionCenter::save() {
  Value dict = Value::object();
  for (const auto& [kind, status] : states_) dict[permissionKindName(kind)] = static_cast<int>(status);
  (void)foundation::createDirectories(foundation::DataRoot::shared().preferences());
  if (auto s = foundation::writePropertyList(loadedPath_, dict); !s) {
    foundation::logWarning("LocalPermissionCenter", s.error().message);
  }
}

PermissionStatus LocalPermissionCenter::status(PermissionKind kind) const {
  if (kind == PermissionKind::Unknown) return PermissionStatus::NotDetermined;
  std::lock_guard lock(mutex_);
  loadIfNeeded();
  auto it = states_.find(kind);
  return it == states_.end() ? PermissionStatus::Authorized : it->second;
}

void LocalPermissionCenter::setStatus(PermissionKind kind, PermissionStatus status) {
  if (kind == PermissionKind::Unknown) return;
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    auto it = states_.find(kind);
    PermissionStatus before = it == states_.end() ? PermissionStatus::Authorized : it->second;
    changed = before != status;
    states_[kind] = status;
    save();
  }
  if (changed) {
    foundation::NotificationCenter::defaultCenter().post(
        kPermissionStatusDidChangeNotification, this,
        Value{{"kind", static_cast<int>(kind)}, {"status", static_cast<int>(status)}});
  }
}

void LocalPermissionCenter::requestAccess(PermissionKind kind, std::function<void(PermissionStatus)> completion) {
  PermissionStatus answer = status(kind);
  if (kind != PermissionKind::Unknown && answer == PermissionStatus::NotDetermined) {
    answer = requestAnswer_;
    if (answer == PermissionStatus::AuthorizedWhenInUse && kind != PermissionKind::Location) {
      answer = PermissionStatus::Authorized;
    }
    setStatus(kind, answer);
  }
  if (!completion) return;
  foundation::mainQueue().async([completion = std::move(completion), answer] { completion(answer); });
}

}  // namespace services
