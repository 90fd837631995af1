// The entry point of every test executable: binds the main run loop to this thread
// before any test starts, and ignores SIGPIPE as the program does.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/foundation/RunLoop.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  foundation::RunLoop::main();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
