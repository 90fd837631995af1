#pragma once
// The configuration file that holds what must not live in the source: the per-variant
// service keys and secrets, the keys of the application's property list, and server
// origins. It is read from $KWL_CONFIG, else $XDG_CONFIG_HOME/kwl/config.json, else
// ~/.config/kwl/config.json. Its form:
//
//   { "variants":   { "<bundle id>": { "APISecretKey": "...", ... }, ... },
//     "info_plist": { "WeiboAppKey": "...", ... },
//     "camera":     { "format": "v4l2", "device": "/dev/video0", "position": "back" },  (optional)
//     ...other sections read by their own subsystems }
//
// A missing file means no keys. A malformed file also means no keys; one log line names
// the file and the problem, never a value. Any thread.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class KWLConfigurationFile {
 public:
  KWLConfigurationFile();
  ~KWLConfigurationFile();
  KWLConfigurationFile(const KWLConfigurationFile&) = delete;
  KWLConfigurationFile& operator=(const KWLConfigurationFile&) = delete;

  // The program's configuration, read from defaultPath() at first use.
  static KWLConfigurationFile& shared();

  // $KWL_CONFIG, else $XDG_CONFIG_HOME/kwl/config.json, else ~/.config/kwl/config.json.
  static std::string defaultPath();

  // Reads `path` now, replacing what was read before (tests, a changed file).
  void load(const std::string& path);
  // Forgets what was read, so that the next look-up reads defaultPath() again.
  void reset();

  // The file that was read last (empty before the first read).
  std::string path() const;
  // The dictionary under a top-level key, or nullopt when absent or not a dictionary.
  std::optional<foundation::Value> section(std::string_view name) const;

 private:
  void loadLocked(const std::string& path) const;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable std::string path_;
  std::unique_ptr<foundation::Value> values_;  // the pointer is fixed; the value changes under the lock
};
