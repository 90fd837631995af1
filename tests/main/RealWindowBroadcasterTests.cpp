// The kwl program in a real SDL2 window under Xvfb as a broadcaster on kwl-server: the
// centre button, a title, "开始直播", the live overlay, a double tap that switches the
// camera, and the close button with the finish screen, driven by xdotool
// (tests/main/drive-broadcaster.sh). The server holds the titled broadcast, live and then
// stopped; ffprobe reads it from the relay while it is live.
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

TEST(RealWindowBroadcasterTest, TheBroadcasterGoesLiveAndEnds) {
  for (const char* program : {"Xvfb", "xdotool", "import", "sqlite3", "ffprobe"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();

  const std::string configPath = configureFor(backEnd, folder.path());
  ASSERT_FALSE(configPath.empty());

  const Person host = signIn(backEnd, "13900000051");
  const std::string root = folder.path() + "/host", shots = folder.path() + "/shots";
  std::filesystem::create_directories(shots);
  storeSessionIn(root, host);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const std::string database = folder.path() + "/server/data/kwl-server.sqlite";
  const auto driven = run(environment + "timeout -k 5 240 bash '" KWL_SOURCE_DIR "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                            "/tests/main/drive-broadcaster.sh' '" KWL_PROGRAM "' '" + root + "' '" + database + "' " +
                          std::to_string(host.id) + " host-goes-live '" + backEnd.origin() + "' '" + shots + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const auto& entry : std::filesystem::directory_iterator(shots)) {
      std::filesystem::copy_file(entry.path(), std::string(keep) + "/real_window_" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
}

}  // namespace
}  // namespace kwltest
