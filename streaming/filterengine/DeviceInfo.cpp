/*
 * Turns the hardware identifier that uname reports into a small model code through a fixed table,
 * and keeps the answer for the life of the process.
 */
#include "streaming/filterengine/DeviceInfo.h"

#include <sys/utsname.h>

#include <map>

int DeviceInfo::modelForIdentifier(const std::string& identifier) {
  static const std::map<std::string, int> kModels = {
      {"iPhone5,1", 1}, {"iPhone5,2", 1}, {"iPhone5,3", 2}, {"iPhone5,4", 2}, {"iPhone6,1", 3}, {"iPhone6,2", 3},
      {"iPhone7,2", 4}, {"iPhone7,1", 5}, {"iPhone8,1", 6}, {"iPhone8,2", 7}, {"iPad4,1", 8},   {"iPad4,2", 8},
      {"iPad4,3", 8},   {"iPad4,4", 9},   {"iPad4,5", 9},   {"iPad4,6", 9}};
  const auto it = kModels.find(identifier);
  return it == kModels.end() ? 0 : it->second;
}

int DeviceInfo::getDeviceModel() {
  // The machine field of uname ("x86_64" and the like) stands for the hardware identifier.
  static const int model = [] {
    utsname name{};
    // A failed uname call gives 0, the same code as an identifier the table lacks, so a caller
    // can't tell the two apart.
    return uname(&name) == 0 ? modelForIdentifier(name.machine) : 0;
  }();
  return model;
}
