#pragma once
// The user defaults: a typed dictionary kept in a property list under the data root's
// preferences folder. Absent keys read as nothing, distinct from false and 0; a boolean
// is distinct from a number. Any thread (one lock).
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace foundation {

class UserDefaults {
 public:
  // Reads `path` at once; a damaged file is moved aside and the defaults start empty.
  explicit UserDefaults(std::string path);
  ~UserDefaults();

  // The program's defaults, in the current data root's preferences folder.
  static UserDefaults& standard();
  // Forgets the shared instance (without saving) so the next standard() reads afresh:
  // tests use it to "relaunch" over the same data root or to move to a new one.
  static void resetStandard();

  const std::string& path() const { return path_; }

  bool hasKey(std::string_view key) const;
  std::optional<Value> object(std::string_view key) const;
  // Text, or a number's text, as the platform gives it.
  std::optional<std::string> string(std::string_view key) const;
  // 0 when absent or not a number (a text holding a number is read as one); a real is
  // truncated, and one beyond the 64-bit range gives the nearest end of it.
  std::int64_t integer(std::string_view key) const;
  double real(std::string_view key) const;
  // false when absent; numbers are true when non-zero; texts "YES"/"true"/"1".
  bool boolean(std::string_view key) const;
  std::optional<std::string> data(std::string_view key) const;
  std::optional<Value> list(std::string_view key) const;
  std::optional<Value> dictionary(std::string_view key) const;
  std::vector<std::string> keys() const;

  // Setting a JSON null removes the key, as setting nil does on the platform.
  void set(std::string_view key, Value value);
  void setString(std::string_view key, std::string value);
  void setInteger(std::string_view key, std::int64_t value);
  void setReal(std::string_view key, double value);
  void setBool(std::string_view key, bool value);
  void setData(std::string_view key, std::string_view bytes);
  void remove(std::string_view key);

  // Writes the dictionary atomically when something changed. The error names the file.
  Status synchronize();

 private:
  void load();
  std::string path_;
  mutable std::mutex mutex_;
  std::unique_ptr<Value> values_;
  bool dirty_ = false;
};

}  // namespace foundation
