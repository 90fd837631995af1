// The leak check of the address-sanitizer build runs once every test has ended, before the
// program's exit: at exit, threads of the recorder and of the peers' reapers may still be
// ending while LeakSanitizer stops the world to scan, and the scan then fails as a whole
// ("LeakSanitizer has encountered a fatal error") on a loaded machine. A leak found here fails
// the run as one found at exit would.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtTheEnd : public ::testing::Environment {
 public:
  void TearDown() override { __lsan_do_leak_check(); }
};

const auto* const kLeakCheck = ::testing::AddGlobalTestEnvironment(new LeakCheckAtTheEnd);

}  // namespace
#endif
