#include "platform/services/CrashReporter.h"

#include "platform/services/LocalCrashReporter.h"
#include "platform/services/SharedService.h"

namespace services {

namespace {
SharedService<CrashReporter>& holder() {
  static auto* h = new SharedService<CrashReporter>([] { return std::make_shared<LocalCrashReporter>(); });
  return *h;
}
}  // namespace

std::shared_ptr<CrashReporter> CrashReporter::shared() { return holder().get(); }
void CrashReporter::setShared(std::shared_ptr<CrashReporter> reporter) { holder().set(std::move(reporter)); }
void CrashReporter::resetShared() { holder().reset(); }

}  // namespace services
