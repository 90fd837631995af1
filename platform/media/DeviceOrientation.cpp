/*
 * Holds the process's single orientation tracker and turns each real change of its value into a
 * notification.
 */
#include "platform/media/DeviceOrientation.h"

#include "platform/foundation/Json.h"

#include "platform/foundation/NotificationCenter.h"

namespace media {

DeviceOrientation& DeviceOrientation::shared() {
  static DeviceOrientation tracker;
  return tracker;
}

void DeviceOrientation::setInterfaceOrientation(std::int64_t orientation) {
  // The exchange stores and compares in one step: if two threads both set 3 over 1, only one
  // posts.
  if (orientation_.exchange(orientation) == orientation) return;
  foundation::NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this,
                                                       foundation::Value{{"orientation", orientation}});
}

}  // namespace media
