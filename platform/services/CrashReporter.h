#pragma once
// The crash-reporting client: started once with the kits it carries (a kit bundle may
// start other SDKs in the same call); afterwards notes and non-fatal errors are recorded.
// Any thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace services {

class CrashReporter {
 public:
  virtual ~CrashReporter() = default;

  // `kits` names what the start call brings up ("crashes", "twitter", ...).
  virtual void start(const std::vector<std::string>& kits) = 0;
  virtual bool isStarted() const = 0;
  // A breadcrumb line kept with the next report.
  virtual void note(const std::string& /*message*/) {}
  // A failure that did not end the program.
  virtual void recordError(const foundation::Error& /*error*/) {}

  static std::shared_ptr<CrashReporter> shared();
  static void setShared(std::shared_ptr<CrashReporter> reporter);
  static void resetShared();
};

}  // namespace services
