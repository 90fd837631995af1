#pragma once
// The device permissions an app asks the user for: notifications, address book,
// location, camera, microphone and the photo library. On a desktop they are granted
// unless someone set them otherwise; the local centre keeps them across launches. Any thread; request
// completions run on the main queue.
#include <functional>
#include <memory>
#include <string>

namespace services {

enum class PermissionKind { Unknown = 0, Notifications, AddressBook, Location, Camera, Microphone, Photos };

enum class PermissionStatus {
  NotDetermined = 0,    // never asked
  Denied,
  Restricted,           // not the user's to give
  Authorized,           // for location: always
  AuthorizedWhenInUse,  // location only
};

// "notifications", "address_book", "location", "camera", "microphone", "photos"; "" for
// Unknown.
const char* permissionKindName(PermissionKind kind);
// Authorized or AuthorizedWhenInUse.
bool isGrantedStatus(PermissionStatus status);

// Posted (synchronously, on the thread that changed it) when a status changes;
// userInfo {"kind": int, "status": int}.
inline constexpr const char* kPermissionStatusDidChangeNotification = "services.PermissionStatusDidChange";

class PermissionCenter {
 public:
  virtual ~PermissionCenter() = default;

  virtual PermissionStatus status(PermissionKind kind) const = 0;
  bool isGranted(PermissionKind kind) const { return isGrantedStatus(status(kind)); }
  // Sets the status as the user would in the system settings. Unknown kinds are ignored.
  virtual void setStatus(PermissionKind kind, PermissionStatus status) = 0;
  // Asks the user when the status is not determined (the answer becomes the status);
  // otherwise answers with the current status. `completion` runs on the main queue.
  virtual void requestAccess(PermissionKind kind, std::function<void(PermissionStatus)> completion) = 0;

  static std::shared_ptr<PermissionCenter> shared();
  static void setShared(std::shared_ptr<PermissionCenter> center);
  static void resetShared();
};

}  // namespace services
