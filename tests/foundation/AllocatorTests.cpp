#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/foundation/Allocator.h"

extern char** environ;

TEST(AllocatorTest, ThreadsTrimmingAtOnceInAFreshProcessEndCleanly) {
  // Each run is a new process, so its first trims race. Where the trims set up glibc's
  // allocator beside a sanitizer's, one run in twenty to forty went down.
  constexpr int kRuns = 100;
  int failed = 0;
  int lastStatus = 0;
  for (int run = 0; run < kRuns; ++run) {
    char* argv[] = {const_cast<char*>(KWL_RELEASE_PROBE), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, KWL_RELEASE_PROBE, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
      lastStatus = status;
    }
  }
  EXPECT_EQ(failed, 0) << "runs of " << kRuns << " that did not end cleanly (last wait status " << lastStatus << ")";
}
