/*
 * Decides where the program keeps its files and creates those folders. Every path is derived from
 * root() at the time of the call, so the identifier and root should be set before ensure runs and
 * before paths are handed out.
 */
#include "platform/foundation/DataRoot.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/FileSystem.h"

namespace foundation {

DataRoot& DataRoot::shared() {
  // Allocated and not deleted, so it stays usable while static objects are destroyed at exit.
  static DataRoot* root = new DataRoot;
  return *root;
}

std::string DataRoot::bundleIdentifier() const {
  std::lock_guard lock(mutex_);
  return bundleId_;
}

void DataRoot::setBundleIdentifier(std::string id) {
  std::lock_guard lock(mutex_);
  bundleId_ = std::move(id);
}

std::string DataRoot::defaultRoot(const std::string& bundleId) {
  std::string base;
  // An empty variable counts as unset. With only HOME=/home/u and the identifier a.b, the result
  // is /home/u/.local/share/kwl/a.b.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = joinPath(home, ".local/share");
  } else {
    base = "/tmp";
  }
  return joinPath(joinPath(base, "kwl"), bundleId);
}

std::string DataRoot::root() const {
  std::lock_guard lock(mutex_);
  // An empty root_ means the default, so setRoot("") returns to it.
  return root_.empty() ? defaultRoot(bundleId_) : root_;
}

void DataRoot::setRoot(std::string path) {
  std::lock_guard lock(mutex_);
  root_ = std::move(path);
}

std::string DataRoot::documents() const { return joinPath(root(), "Documents"); }
std::string DataRoot::caches() const { return joinPath(root(), "Library/Caches"); }
std::string DataRoot::preferences() const { return joinPath(root(), "Library/Preferences"); }
std::string DataRoot::keychain() const { return joinPath(root(), "Library/Keychain/keychain.plist"); }
std::string DataRoot::temporary() const { return joinPath(caches(), "tmp"); }

Status DataRoot::ensure() const {
  for (const std::string& dir : {documents(), caches(), preferences(), joinPath(root(), "Library/Keychain"), temporary()}) {
    if (auto s = createDirectories(dir); !s) return s;
    // An existing folder may be read-only, so write access is tested too.
    if (access(dir.c_str(), W_OK) != 0) {
      return Error{"foundation.files", errno, "data folder is not writable: " + dir};
    }
  }
  return {};
}

}  // namespace foundation
