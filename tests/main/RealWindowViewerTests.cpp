// The kwl program in a real SDL2 window under Xvfb as the viewer of a live broadcast on
// kwl-server: a host goes live (ffmpeg publishing into the server's ingest), the viewer's
// program opens the broadcast by app link, and xdotool clicks the room overlay's comment
// field, types and sends a comment, taps the picture for a like, and clicks the gift
// button. The server holds the comment and the like; the program shows the gift panel.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

using foundation::Value;
using namespace std::chrono_literals;

namespace kwltest {
namespace {

bool relayGivesBytes(const std::string& url) {
  const auto slash = url.find('/', url.find("//") + 2);
  httplib::Client client(url.substr(0, slash));
  client.set_read_timeout(2, 0);
  std::size_t got = 0;
  client.Get(url.substr(slash), [&](const char*, std::size_t n) {
    got += n;
    return got < 20000;
  });
  return got >= 20000;
}

TEST(RealWindowViewerTest, TheViewerCommentsLikesSendsAGiftOpensTheDetailsAndLeavesTheEndedRoom) {
  for (const char* program : {"Xvfb", "xdotool", "import", "sqlite3", "ffmpeg"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();

  // The development keys of the example configuration, with kwl-server as the origin, for
  // this process's client and the program alike.
  const std::string configPath = configureFor(backEnd, folder.path());
  ASSERT_FALSE(configPath.empty());

  const Person host = signIn(backEnd, "13900000041"), viewer = signIn(backEnd, "13900000042");
  const Value created = call("createBroadcast", {{"last_broadcast_cdn_name", nullptr}}, host.sessionKey);
  const Value idValue = at(created, "data.broadcast.id");
  ASSERT_TRUE(idValue.is_number_integer()) << created.dump();
  const std::int64_t id = idValue.get<std::int64_t>();
  call("startBroadcast", {{"broadcast_id", id}}, host.sessionKey);
  const Value push = at(created, "data.push_url"), flv = at(created, "data.broadcast.flv_play_url");
  ASSERT_TRUE(push.is_string() && flv.is_string()) << created.dump();
  const TestPublisher publisher(push.get<std::string>());
  ASSERT_TRUE(publisher.started());
  ASSERT_TRUE(pumpUntil([&] { return relayGivesBytes(flv.get<std::string>()); }, 30s)) << flv;

  const std::string root = folder.path() + "/viewer", shot = folder.path() + "/viewer.png";
  storeSessionIn(root, viewer);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const std::string database = folder.path() + "/server/data/kwl-server.sqlite";
  const std::string stopFile = folder.path() + "/stop-now";
  std::pair<int, std::string> driven{-1, ""};
  std::atomic<bool> finished{false};
  std::thread driver([&] {
    driven = run(environment + "timeout -k 5 240 bash '" KWL_SOURCE_DIR "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                            "/tests/main/drive-viewer-room.sh' '" KWL_PROGRAM "' '" + root + "' '" + database + "' " +
                 std::to_string(id) + " " + std::to_string(viewer.id) + " viewer-says-hello '" + shot + "' '" +
                 stopFile + "'");
    finished = true;
  });
  // The broadcaster stops when the drive asks for it.
  if (pumpUntil([&] { return finished.load() || std::filesystem::exists(stopFile); }, 250s) && !finished) {
    call("stopBroadcast", {{"broadcast_id", id}}, host.sessionKey);
  }
  driver.join();
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const char* suffix : {"", ".gift.png", ".detail.png", ".ended.png"}) {
      if (!std::filesystem::exists(shot + suffix)) continue;
      std::filesystem::copy_file(shot + suffix, std::string(keep) + "/real_window_viewer_room" + suffix + (*suffix ? "" : ".png"),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
  // The host's room shows the viewer's comment.
  const Value activities = call("getBroadcastActivities", {{"broadcast_id", id}}, host.sessionKey);
  bool found = false;
  for (const auto& c : at(activities, "data.comments")) found = found || c.value("body", std::string()) == "viewer-says-hello";
  EXPECT_TRUE(found) << activities.dump();
}

}  // namespace
}  // namespace kwltest
