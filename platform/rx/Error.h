#pragma once
// The failure a signal ends with: a summary (domain, code, message) and, optionally, the
// typed failure it came from (for example net::HttpError), read back with detail<T>().
// Copies are cheap and share the detail. Any thread.
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/foundation/Error.h"

namespace rx {

class Error {
 public:
  Error() = default;
  Error(foundation::Error summary) : summary_(std::move(summary)) {}
  Error(std::string domain, int code, std::string message)
      : summary_{std::move(domain), code, std::move(message)} {}

  template <class T>
  static Error withDetail(foundation::Error summary, T detail) {
    Error e(std::move(summary));
    e.detail_ = std::make_shared<const T>(std::move(detail));
    e.detailType_ = &typeid(T);
    return e;
  }

  const foundation::Error& summary() const { return summary_; }
  const std::string& domain() const { return summary_.domain; }
  int code() const { return summary_.code; }
  const std::string& message() const { return summary_.message; }
  std::string describe() const { return summary_.describe(); }

  // The typed failure, or nullptr when there is none of type T.
  template <class T>
  const T* detail() const {
    if (!detail_ || *detailType_ != typeid(T)) return nullptr;
    return static_cast<const T*>(detail_.get());
  }

 private:
  foundation::Error summary_;
  std::shared_ptr<const void> detail_;
  const std::type_info* detailType_ = nullptr;
};

// The value of signals that only tell that something happened.
struct Unit {
  bool operator==(const Unit&) const { return true; }
};

}  // namespace rx
