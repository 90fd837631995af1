// The kwl program in a real SDL2 window under Xvfb as a user who follows nobody while
// another user is live on kwl-server (ffmpeg publishing into the server's ingest): the
// drive follows the broadcaster from the recommended users and finds the broadcast in the
// following feed without a pull, then in the hot and recent feeds after a pull, opening it
// from each; last it follows a singer who is not live from the label "唱歌". The server
// holds the follows.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

bool feedRelayGivesBytes(const std::string& url) {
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

TEST(RealWindowFeedsTest, AFollowFromTheRecommendedUsersShowsTheLiveBroadcastInEachFeed) {
  for (const char* program : {"Xvfb", "xdotool", "import", "sqlite3", "ffmpeg"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
  if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  const std::string configPath = configureFor(backEnd, folder.path());
  ASSERT_FALSE(configPath.empty());

  // A singer who is not live: the label "唱歌" lists her among its offline broadcasters. She
  // signs up first, so the recommended users list the broadcaster, the newest, first.
  const Person singer = signIn(backEnd, "13900000063");
  ASSERT_FALSE(call("updateMe", {{"bio", "每天晚上唱歌"}}, singer.sessionKey).is_null());
  const Person host = signIn(backEnd, "13900000061"), viewer = signIn(backEnd, "13900000062");
  const Value created = call("createBroadcast", {{"last_broadcast_cdn_name", nullptr}}, host.sessionKey);
  const Value idValue = at(created, "data.broadcast.id");
  ASSERT_TRUE(idValue.is_number_integer()) << created.dump();
  const std::int64_t id = idValue.get<std::int64_t>();
  call("startBroadcast", {{"broadcast_id", id}}, host.sessionKey);
  const Value push = at(created, "data.push_url"), flv = at(created, "data.broadcast.flv_play_url");
  ASSERT_TRUE(push.is_string() && flv.is_string()) << created.dump();
  const TestPublisher publisher(push.get<std::string>());
  ASSERT_TRUE(publisher.started());
  ASSERT_TRUE(pumpUntil([&] { return feedRelayGivesBytes(flv.get<std::string>()); }, 30s)) << flv;

  const std::string root = folder.path() + "/viewer", prefix = folder.path() + "/feeds";
  storeSessionIn(root, viewer);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const std::string database = folder.path() + "/server/data/kwl-server.sqlite";
  // The drive's steps bound themselves; this bound only ends a hung one. Three openings of the
  // live player took the drive past 110 s on two busy cores.
  const auto driven = run(environment + "timeout -k 5 240 bash '" KWL_SOURCE_DIR "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                            "/tests/main/drive-follow-feeds.sh' '" KWL_PROGRAM "' '" + root + "' '" + database + "' " +
                          std::to_string(id) + " " + std::to_string(host.id) + " " + std::to_string(viewer.id) + " " +
                          std::to_string(singer.id) + " '" +
                          prefix + "'");
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    for (const char* suffix : {".recommended.png", ".following.png", ".hot.png", ".recent.png", ".label.png", ".failure.png"}) {
      if (!std::filesystem::exists(prefix + suffix)) continue;
      std::filesystem::copy_file(prefix + suffix, std::string(keep) + "/real_window_feeds" + suffix,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
  const Value following = call("getFollowingBroadcasts", Value::object(), viewer.sessionKey);
  const Value lives = at(following, "data.broadcasts");
  ASSERT_TRUE(lives.is_array() && lives.size() == 1u) << following.dump();
  EXPECT_EQ(lives[0].value("id", std::int64_t{0}), id);
}

}  // namespace
}  // namespace kwltest
