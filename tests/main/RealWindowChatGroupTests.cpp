// Three kwl programs in real SDL2 windows side by side under one Xvfb display, against one
// kwl-server with its messaging server: they sign in by phone, A makes a group with B and C
// while all three are signed in, writes in it from her list, B gets it and mutes it, A removes
// C and dissolves the group (tests/main/drive-chat-group.sh walks and judges each step).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

TEST(RealWindowChatGroupTest, AGroupMadeWhileItsMembersAreSignedInIsWrittenMutedThinnedAndDissolved) {
  for (const char* program : {"Xvfb", "xdotool", "import", "sqlite3", "python3"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (access("/usr/bin/prosody", X_OK) != 0) KWL_SKIP_WITHOUT_PEER("prosody is not installed");
  TempDataRoot folder;
  const std::string work = folder.path() + "/work", shots = folder.path() + "/shots";
  const auto driven = run("KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 timeout -k 5 360 bash '" KWL_SOURCE_DIR
                          "/tests/main/with-display.sh' 1125x667 bash '" KWL_SOURCE_DIR "/tests/main/drive-chat-group.sh' '" KWL_PROGRAM
                          "' '" KWL_SERVER_BINARY "' '" + work + "' '" + shots + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR"); keep && std::filesystem::is_directory(shots)) {
    for (const auto& shot : std::filesystem::directory_iterator(shots)) {
      std::filesystem::copy_file(shot.path(), std::string(keep) + "/real_window_chat_" + shot.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  std::string outputs;
  for (const char* who : {"A", "B", "C"}) {
    outputs += std::string("\n--- ") + who + "\n" + foundation::readFile(work + "/" + who + ".kwl.out").valueOr("");
  }
  ASSERT_EQ(driven.first, 0) << driven.second << outputs;
  EXPECT_NE(driven.second.find("done: group"), std::string::npos) << driven.second;
}

}  // namespace
}  // namespace kwltest
