#pragma once
// The interface orientation in which the device is held (1 portrait, 2 upside down,
// 3 landscape left, 4 landscape right), as settable state: the window host or a test sets
// it, and a change posts kDeviceOrientationDidChangeNotification (object: the tracker,
// user info {"orientation": n}) on the setting thread. Any thread.
#include <atomic>
#include <cstdint>

namespace media {

inline constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

class DeviceOrientation {
 public:
  static DeviceOrientation& shared();
  std::int64_t interfaceOrientation() const { return orientation_.load(); }
  void setInterfaceOrientation(std::int64_t orientation);

 private:
  std::atomic<std::int64_t> orientation_{1};
};

}  // namespace media
