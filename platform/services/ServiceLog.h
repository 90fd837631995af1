#pragma once
// An append-only event log of one local service: JSON lines in
// <data root>/Library/Logs/<name>.log, each {"time": seconds since 1970, "event": ..., fields}.
// The path follows the current data root at every write. Never give it a secret.
// Any thread.
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace services {

class ServiceLog {
 public:
  explicit ServiceLog(std::string name);

  const std::string& name() const { return name_; }
  // The file under the current data root.
  std::string path() const;

  // Appends one line; `fields` is a dictionary (or null). A failure is logged once and returned.
  foundation::Status append(const std::string& event, const foundation::Value& fields);

  // Every well-formed line of the file, oldest first; damaged lines are skipped.
  std::vector<foundation::Value> entries() const;

 private:
  std::string name_;
  mutable std::mutex mutex_;
  bool reportedFailure_ = false;
};

}  // namespace services
