#pragma once
// The base of a statistics record: the device's public address as the server sees it,
// fetched once on request. Main queue only.
#include <memory>
#include <optional>
#include <string>

#include "platform/rx/Disposable.h"

class KWLBaseStatistics : public std::enable_shared_from_this<KWLBaseStatistics> {
 public:
  virtual ~KWLBaseStatistics();

  const std::optional<std::string>& externIP() const { return externIP_; }
  void setExternIP(std::optional<std::string> ip) { externIP_ = std::move(ip); }
  // Asks the server (getUserIP) and keeps the answer; failures are ignored.
  void startFetchExternIP();

 private:
  std::optional<std::string> externIP_;
  rx::DisposablePtr fetch_;
};
