/*
 * Gives the device a lasting identifier and reports its hardware model. The identifier is looked
 * up in the keychain first and made from random bits only when no non-empty one is found. The
 * model comes from uname unless an override is set, and a mutex guards that override.
 */
#include "app/core/UIDevice+KWLAdditions.h"

#include <sys/utsname.h>

#include <cstdio>
#include <mutex>

#include "app/core/KWLInfoPlistManager.h"
#include "app/core/NSObject+SafeUtil.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"

namespace {
std::mutex& modelMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& modelOverride() {
  // Allocated once and never deleted, so it stays usable while other statics are destroyed at
  // exit.
  static auto* model = new std::optional<std::string>;
  return *model;
}

// A random (version 4) UUID in upper case, as the platform writes vendor identifiers.
std::string newVendorIdentifier() {
  unsigned char b[16];
  for (int i = 0; i < 16; i += 4) {
    std::uint32_t r = kwl_random32();
    for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(r >> (8 * k));
  }
  // The top four bits become 0100, the version: 0xAB turns into 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // The top two bits become 10, the variant, so the fourth group starts with 8, 9, A or B.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 hyphens and the terminator.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}
}  // namespace

std::string kwl_uniqueIdentifier() {
  const std::string service = KWLInfoPlistManager::sharedInstance().bundleName();
  auto& keychain = foundation::Keychain::shared();
  if (auto stored = keychain.password(service, KWLAcountName); stored && !stored->empty()) return *stored;
  std::string identifier = newVendorIdentifier();
  if (auto s = keychain.setPassword(service, KWLAcountName, identifier); !s) {
    foundation::logWarning("UIDevice", "could not keep the device identifier: " + s.error().message);
  }
  return identifier;
}

std::string kwl_platformString() {
  {
    // The inner scope releases the lock before uname, which does not touch the override.
    std::lock_guard lock(modelMutex());
    if (modelOverride()) return *modelOverride();
  }
  utsname info{};
  if (uname(&info) != 0) return {};
  return info.machine;
}

bool kwl_isIphone4OrIphone4S() { return kwl_platformString().find("iPhone4") != std::string::npos; }
bool kwl_isIphone5Or5C() { return kwl_platformString().find("iPhone5") != std::string::npos; }

void kwl_setPlatformString(std::optional<std::string> model) {
  std::lock_guard lock(modelMutex());
  modelOverride() = std::move(model);
}
