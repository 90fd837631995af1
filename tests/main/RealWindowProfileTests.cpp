// The kwl program in a real SDL2 window under Xvfb, signed in on kwl-server as a user with
// one follower: xdotool clicks the profile tab, opens the followers list (the follower's
// row), goes back, opens the empty followings list, goes back, and opens the edit profile
// screen from the header band.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

TEST(RealWindowProfileTest, TheProfileTabOpensTheOwnFollowListsAndTheEditScreen) {
  for (const char* program : {"xvfb-run", "xdotool", "import"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  const std::string configPath = configureFor(backEnd, folder.path());
  ASSERT_FALSE(configPath.empty());

  const Person me = signIn(backEnd, "13900000051"), fan = signIn(backEnd, "13900000052");
  call("updateMe", {{"username", "fan52"}}, fan.sessionKey);
  const auto followed = call("followUser", {{"user_id", me.id}, {"no_disturb", false}}, fan.sessionKey);
  ASSERT_FALSE(followed.is_null()) << "the follow was refused";

  const std::string root = folder.path() + "/me", prefix = folder.path() + "/profile";
  storeSessionIn(root, me);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const auto driven = run(environment + "timeout -k 5 200 xvfb-run -a -s '-screen 0 375x667x24' bash '" KWL_SOURCE_DIR
                          "/tests/main/drive-profile-tab.sh' '" KWL_PROGRAM "' '" + root + "' '" + prefix + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const char* part : {".tab.png", ".followers.png", ".following.png", ".failure.png"}) {
      if (!std::filesystem::exists(prefix + part)) continue;
      std::filesystem::copy_file(prefix + part, std::string(keep) + "/real_window_profile" + part,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
  EXPECT_TRUE(std::filesystem::exists(prefix + ".followers.png"));
}

}  // namespace
}  // namespace kwltest
