#include "platform/services/PermissionCenter.h"

#include "platform/services/LocalPermissionCenter.h"
#include "platform/services/SharedService.h"

namespace services {

const char* permissionKindName(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::Notifications: return "notifications";
    case PermissionKind::AddressBook: return "address_book";
    case PermissionKind::Location: return "location";
    case PermissionKind::Camera: return "camera";
    case PermissionKind::Microphone: return "microphone";
    case PermissionKind::Photos: return "photos";
    case PermissionKind::Unknown: break;
  }
  return "";
}

bool isGrantedStatus(PermissionStatus status) {
  return status == PermissionStatus::Authorized || status == PermissionStatus::AuthorizedWhenInUse;
}

namespace {
SharedService<PermissionCenter>& holder() {
  static auto* h = new SharedService<PermissionCenter>([] { return std::make_shared<LocalPermissionCenter>(); });
  return *h;
}
}  // namespace

std::shared_ptr<PermissionCenter> PermissionCenter::shared() { return holder().get(); }
void PermissionCenter::setShared(std::shared_ptr<PermissionCenter> center) { holder().set(std::move(center)); }
void PermissionCenter::resetShared() { holder().reset(); }

}  // namespace services
