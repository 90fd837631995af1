// The kwl program ended while live, in a real SDL2 window on an X display of its own
// (tests/main/drive-quit-live.sh): by the window's close, by SIGTERM and by the X server
// going away. Each time the program exits by itself with its documented status and no
// sanitizer report, and the broadcast it was sending is stopped on kwl-server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

namespace kwltest {
namespace {

TEST(RealWindowQuitTest, ALiveProgramEndsInOrderByEveryWay) {
  for (const char* program : {"Xvfb", "xdotool", "import", "sqlite3", "ffprobe"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  const std::string configPath = configureFor(backEnd, folder.path());
  ASSERT_FALSE(configPath.empty());
  const std::string shots = folder.path() + "/shots";
  std::filesystem::create_directories(shots);
  const std::string database = folder.path() + "/server/data/kwl-server.sqlite";
  const std::string environment =
      "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";

  // KWL_QUIT_ROUNDS repeats each way (by hand: a crash that comes one time in five).
  const char* roundsText = std::getenv("KWL_QUIT_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 1;
  int person = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const char* way : {"close", "term", "display"}) {
      SCOPED_TRACE(std::string(way) + " in round " + std::to_string(round + 1));
      // A host of its own each time: a fresh data root asks the first-opening question again.
      ++person;
      const Person host = signIn(backEnd, "139" + std::string(8 - std::to_string(person).size(), '0') + std::to_string(person));
      const std::string root = folder.path() + "/host-" + std::to_string(person);
      storeSessionIn(root, host);
      const auto driven = run(environment + "timeout -k 5 200 bash '" KWL_SOURCE_DIR "/tests/main/drive-quit-live.sh' '" KWL_PROGRAM
                              "' '" + root + "' '" + database + "' " + std::to_string(host.id) + " '" + backEnd.origin() +
                              "' '" + shots + "' '" KWL_X_CLOSE_WINDOW "' " + way);
      EXPECT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
    }
  }
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const auto& entry : std::filesystem::directory_iterator(shots)) {
      std::filesystem::copy_file(entry.path(), std::string(keep) + "/real_window_quit_" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

}  // namespace
}  // namespace kwltest
