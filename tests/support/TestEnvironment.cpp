/*
 * Swaps process-wide state (the data root, the shared defaults and keychain, the current clock)
 * for the life of a scope object, and wraps the main run loop in bounded waits. Since that state
 * is global, scopes have to end in the reverse order of their creation.
 */
#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/foundation/DataRoot.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace kwltest {

TempDataRoot::TempDataRoot() {
  std::string tmpl = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                     "/kwl-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  previousRoot_ = foundation::DataRoot::shared().root();
  foundation::DataRoot::shared().setRoot(path_);
  if (auto s = foundation::DataRoot::shared().ensure(); !s) throw std::runtime_error(s.error().message);
  relaunch();
}

TempDataRoot::~TempDataRoot() {
  // The shared objects are dropped before the root moves back, so that the next use does not keep
  // data of the temporary root.
  foundation::UserDefaults::resetStandard();
  foundation::Keychain::resetShared();
  foundation::DataRoot::shared().setRoot(previousRoot_);
  (void)foundation::removeRecursively(path_);
}

void TempDataRoot::relaunch() {
  foundation::UserDefaults::resetStandard();
  foundation::Keychain::resetShared();
}

ManualClockScope::ManualClockScope() : clock_(std::make_shared<foundation::ManualClock>()) {
  foundation::Clock::setCurrent(clock_);
}

// FoundationTest declares its clock after its data root, so this runs first and late work still
// finds the temporary folder.
ManualClockScope::~ManualClockScope() {
  // Let work posted during the test run while the manual clock is still in place.
  foundation::RunLoop::main().runOnce(foundation::Duration::zero());
  foundation::Clock::setCurrent(nullptr);
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return foundation::RunLoop::main().runUntil(done, timeout);
}

void drainMainQueue() {
  // The limit of 100 rounds keeps work that reposts itself from hanging the test.
  for (int i = 0; i < 100 && foundation::RunLoop::main().runOnce(foundation::Duration::zero()); ++i) {
  }
}

std::string sourceDir() {
  if (const char* dir = std::getenv("KWL_SOURCE_DIR"); dir && *dir) return dir;
  return KWL_SOURCE_DIR_FALLBACK;
}

bool peersRequired() {
  const char* value = std::getenv("KWL_REQUIRE_PEERS");
  // Unset, empty and "0" mean no; other values, even "false", mean yes.
  return value && *value && std::string(value) != "0";
}

}  // namespace kwltest
