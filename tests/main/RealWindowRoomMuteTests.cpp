// The room's timed mute in the real window (tests/main/drive-room-mute.sh), against a live
// broadcast on kwl-server that a viewer has commented on: the broadcaster, in their own
// room, opens the viewer's card from the comment line and mutes the viewer with
// "禁言24小时"; the viewer, opening the broadcaster's card, is not offered the item, and the
// viewer's next comment is refused with the mute's message.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "network/KWLNetworkingManager.h"
#include "platform/net/HttpError.h"
#include "tests/main/RealWindowSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

using foundation::Value;
using namespace std::chrono_literals;

namespace kwltest {
namespace {

TEST(RealWindowRoomMuteTest, TheBroadcasterMutesAViewerFromTheCardAndTheViewerIsNotOfferedTheMute) {
  for (const char* program : {"Xvfb", "xdotool", "import", "sqlite3", "ffmpeg"}) {
    if (!onPath(program)) KWL_SKIP_WITHOUT_PEER(std::string(program) + " (scripts/setup installs it)");
  }
  if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
  TempDataRoot folder;
  KwlServerProcess backEnd(KWL_SERVER_BINARY, folder.path() + "/server");
  ASSERT_TRUE(backEnd.waitUntilListening()) << backEnd.stderrText();
  const std::string configPath = configureFor(backEnd, folder.path());
  ASSERT_FALSE(configPath.empty());

  const Person host = signIn(backEnd, "13900000061"), viewer = signIn(backEnd, "13900000062");
  const Value created = call("createBroadcast", {{"last_broadcast_cdn_name", nullptr}}, host.sessionKey);
  const Value idValue = at(created, "data.broadcast.id");
  ASSERT_TRUE(idValue.is_number_integer()) << created.dump();
  const std::int64_t id = idValue.get<std::int64_t>();
  call("startBroadcast", {{"broadcast_id", id}}, host.sessionKey);
  const Value push = at(created, "data.push_url");
  ASSERT_TRUE(push.is_string()) << created.dump();
  const TestPublisher publisher(push.get<std::string>());
  ASSERT_TRUE(publisher.started());
  // The viewer joins and speaks: the line the broadcaster will click.
  call("joinBroadcast", {{"broadcast_id", id}}, viewer.sessionKey);
  const Value said = call("commentOnBroadcast", {{"broadcast_id", id}, {"body", "viewer-line"}}, viewer.sessionKey);
  ASSERT_FALSE(said.is_null());

  const std::string shots = folder.path() + "/shots";
  std::filesystem::create_directories(shots);
  const std::string environment = "KWL_CONFIG='" + configPath + "' KWL_SOURCE_DIR='" KWL_SOURCE_DIR "' ASAN_OPTIONS=detect_leaks=0 ";
  const std::string database = folder.path() + "/server/data/kwl-server.sqlite";
  auto drive = [&](const char* role, const Person& who) {
    const std::string root = folder.path() + "/" + role;
    storeSessionIn(root, who);
    const auto driven = run(environment + "timeout -k 5 240 bash '" KWL_SOURCE_DIR "/tests/main/with-display.sh' 375x667 bash '" KWL_SOURCE_DIR
                            "/tests/main/drive-room-mute.sh' '" KWL_PROGRAM "' '" + root + "' '" + database + "' " +
                            std::to_string(id) + " " + role + " " + std::to_string(host.id) + " " +
                            std::to_string(viewer.id) + " '" + shots + "/mute'");
    EXPECT_EQ(driven.first, 0) << driven.second << foundation::readFile(root + ".kwl.out").valueOr("");
    if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
      for (const auto& entry : std::filesystem::directory_iterator(shots)) {
        std::filesystem::copy_file(entry.path(), std::string(keep) + "/real_window_" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
  };
  drive("host", host);
  // The mute the card sent stops the viewer's comments with its message.
  std::optional<net::HttpError> refusal;
  bool answered = false;
  KWLNetworkingManager::postRequestWithPath(
      "/api/v4/commentOnBroadcast",
      Value{{"broadcast_id", id}, {"body", "after-mute"}, {"session_key", viewer.sessionKey}},
      [&](const Value&) { answered = true; },
      [&](const net::HttpError& e) {
        refusal = e;
        answered = true;
      });
  ASSERT_TRUE(pumpUntil([&] { return answered; }, 20s));
  ASSERT_TRUE(refusal.has_value()) << "the muted viewer's comment was taken";
  EXPECT_EQ(refusal->status, 400);
  EXPECT_NE(refusal->body.find("你已被主播禁言"), std::string::npos) << refusal->body;
  drive("viewer", viewer);
}

}  // namespace
}  // namespace kwltest
