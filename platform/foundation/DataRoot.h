#pragma once
// Where the program keeps its data: $XDG_DATA_HOME/kwl/<bundle id>/ (else
// ~/.local/share/kwl/<bundle id>/), with documents, caches, preferences and the keychain
// below it. Tests give each case a temporary root. Any thread.
#include <mutex>
#include <string>

#include "platform/foundation/Error.h"

namespace foundation {

class DataRoot {
 public:
  static DataRoot& shared();

  // The variant's bundle identifier, default "com.qtx.qtx".
  std::string bundleIdentifier() const;
  void setBundleIdentifier(std::string id);

  // The root folder; setRoot overrides the XDG choice (tests, --data-root).
  std::string root() const;
  void setRoot(std::string path);

  std::string documents() const;
  std::string caches() const;
  std::string preferences() const;
  std::string keychain() const;   // the keychain file
  std::string temporary() const;  // scratch space, under caches

  // Creates the folders; the error names the path that could not be made or written.
  Status ensure() const;

  // The default root for a bundle identifier from the environment.
  static std::string defaultRoot(const std::string& bundleId);

 private:
  mutable std::mutex mutex_;
  std::string bundleId_ = "com.qtx.qtx";
  std::string root_;
};

}  // namespace foundation
