#pragma once
// Generic passwords by service and account, kept in one property list of mode 0600
// under the data root, rewritten atomically on every change. Any thread (one lock).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace foundation {

class Keychain {
 public:
  explicit Keychain(std::string path);
  ~Keychain();

  // The keychain of the current data root.
  static Keychain& shared();
  // Forgets the shared instance so the next shared() reads the current data root.
  static void resetShared();

  std::optional<std::string> password(std::string_view service, std::string_view account) const;
  Status setPassword(std::string_view service, std::string_view account, std::string_view secret);
  Status removePassword(std::string_view service, std::string_view account);
  const std::string& path() const { return path_; }

 private:
  Status save();
  std::string path_;
  mutable std::mutex mutex_;
  std::unique_ptr<Value> items_;  // {service: {account: data}}
};

}  // namespace foundation
