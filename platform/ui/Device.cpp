/*
 * Defines the shared screen and device objects, each built on first use, along with the device's
 * default values and the version comparison.
 */
#include "platform/ui/Device.h"

#include <cstdlib>
#include <sstream>

#include "platform/ui/Screen.h"

namespace ui {

Screen& Screen::main() {
  static Screen screen;
  return screen;
}

Device& Device::current() {
  static Device device;
  return device;
}

void Device::reset() {
  systemName_ = "iOS";
  systemVersion_ = "9.3";
  model_ = "iPhone";
  machine_ = "iPhone8,1";
  name_ = "kwl";
  vendorId_ = "6F1C1D2E-8C4B-4E0A-9D55-0B7A4C3E2F10";
  languages_ = {"zh-Hans-CN", "en-CN"};
  region_ = "CN";
  orientation_ = InterfaceOrientation::Portrait;
}

// Compares up to eight parts as numbers, left to right, with a missing part counting as 0: "9"
// equals "9.0", and "9.10" is above "9.3" because 10 > 3.
int Device::compareVersions(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  for (int i = 0; i < 8; ++i) {
    std::string pa, pb;
    const bool ha = bool(std::getline(sa, pa, '.')), hb = bool(std::getline(sb, pb, '.'));
    if (!ha && !hb) return 0;
    const long va = ha ? std::strtol(pa.c_str(), nullptr, 10) : 0;
    const long vb = hb ? std::strtol(pb.c_str(), nullptr, 10) : 0;
    if (va != vb) return va < vb ? -1 : 1;
  }
  return 0;
}

}  // namespace ui
