#pragma once
// The device model code the filter engine once tuned itself by. Any thread.
#include <string>

class DeviceInfo {
 public:
  // The code for this machine's identifier (read once).
  static int getDeviceModel();
  // The code for an identifier: "iPhone5,1"/"iPhone5,2" 1, "iPhone5,3"/"iPhone5,4" 2,
  // "iPhone6,1"/"iPhone6,2" 3, "iPhone7,2" 4, "iPhone7,1" 5, "iPhone8,1" 6, "iPhone8,2" 7,
  // "iPad4,1"-"iPad4,3" 8, "iPad4,4"-"iPad4,6" 9, anything else 0.
  static int modelForIdentifier(const std::string& identifier);
};
