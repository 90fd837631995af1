#include "app/core/KWLResourceBundle.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/FileSystem.h"

#ifndef KWL_RESOURCES_DIR_DEFAULT
#define KWL_RESOURCES_DIR_DEFAULT "resources"
#endif

namespace {
std::mutex& overrideMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& overridePath() {
  static auto* path = new std::optional<std::string>;
  return *path;
}
}  // namespace

std::string KWLResourceBundle::resourcesDirectory() {
  {
    std::lock_guard lock(overrideMutex());
    if (overridePath()) return *overridePath();
  }
  if (const char* env = std::getenv("KWL_RESOURCES_DIR"); env && *env) return env;
  return KWL_RESOURCES_DIR_DEFAULT;
}

void KWLResourceBundle::setResourcesDirectory(std::optional<std::string> path) {
  std::lock_guard lock(overrideMutex());
  overridePath() = std::move(path);
}

std::string KWLResourceBundle::pathForResource(std::string_view relative) {
  return foundation::joinPath(resourcesDirectory(), relative);
}
