#pragma once
// Fixtures every test executable can use: a temporary data root, the manual clock,
// and run-loop pumping with a bound. Main thread only.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"

namespace kwltest {

// A fresh data root for the life of the object; the shared defaults and keychain follow it.
class TempDataRoot {
 public:
  TempDataRoot();
  ~TempDataRoot();
  const std::string& path() const { return path_; }
  // Forgets the shared defaults and keychain so the next use reads the files again,
  // as a relaunch of the program would.
  void relaunch();

 private:
  std::string path_;
  std::string previousRoot_;
};

// Installs a ManualClock for the life of the object.
class ManualClockScope {
 public:
  ManualClockScope();
  ~ManualClockScope();
  foundation::ManualClock& clock() { return *clock_; }
  void advance(foundation::Duration d) { clock_->advance(d); }
  void advanceSeconds(double s) { clock_->advanceSeconds(s); }

 private:
  std::shared_ptr<foundation::ManualClock> clock_;
};

// Runs the main run loop until `done` holds, for at most `timeout` of real time.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs what the main run loop has ready now.
void drainMainQueue();

// A gtest fixture with a temporary data root and the manual clock.
class FoundationTest : public ::testing::Test {
 protected:
  void advance(foundation::Duration d) { clock_.advance(d); }
  void advanceSeconds(double s) { clock_.advanceSeconds(s); }
  foundation::ManualClock& clock() { return clock_.clock(); }
  TempDataRoot& dataRoot() { return root_; }

 private:
  TempDataRoot root_;
  ManualClockScope clock_;
};

// The repository's root folder (for resources and fixtures).
std::string sourceDir();

// True when this run must have every peer program and the GPU (CI sets
// KWL_REQUIRE_PEERS=1, as a machine set up by scripts/setup has them all).
bool peersRequired();

}  // namespace kwltest

// Skips the test for a missing peer program or device, or fails it when the run requires
// them (kwltest::peersRequired). Use it in a test body or SetUp, like GTEST_SKIP.
#define KWL_SKIP_WITHOUT_PEER(reason)                                      \
  do {                                                                    \
    if (::kwltest::peersRequired()) {                                     \
      FAIL() << "missing, and this run requires it: " << reason;         \
    } else {                                                              \
      GTEST_SKIP() << reason;                                             \
    }                                                                     \
  } while (0)
