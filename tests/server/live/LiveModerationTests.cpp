// Moderation reaches what is running: the kwl-server program with its nginx, ffmpeg
// publishing a broadcast and a viewer holding its HTTP-FLV stream. A ban of the broadcaster,
// and an administrator's stop of the room, drop the publisher and end the viewer's stream
// within a bound, and the broadcast's credential publishes nothing afterwards.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "server/development/DevelopmentCommands.h"
#include "tests/server/live/PeerProcess.h"
#include "tests/server/live/ViewerSwarm.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace {

using namespace std::chrono_literals;
using servertest::ApiClient;
using servertest::json;
using servertest::Reply;
using servertest::RequestOptions;
using servertest::SignedInUser;

// How soon after the moderator's answer the publisher and the viewers are gone.
constexpr auto kEndBound = 5s;

// Milliseconds since the epoch from the system clock, handed to ApiClient as its clock. The waits
// in the tests use steady_clock instead, so a change of the system time cannot stretch or shorten
// them.
std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int portOf(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

std::string pathOf(const std::string& url) { return url.substr(url.find('/', url.find("//") + 2)); }

// The status a GET of the HTTP-FLV path answers (0 without an answer), reading no stream.
int playStatus(const std::string& origin, const std::string& path) {
  httplib::Client client(origin);
  // Bounds each poll: a server that takes the connection but stays silent yields 0, which the
  // callers' tests for 200 and 404 both reject.
  client.set_read_timeout(2, 0);
  int status = 0;
  client.Get(
      path.c_str(),
      [&](const httplib::Response& response) {
        // The status is kept here because returning false cancels the request, and Get then
        // reports an error instead of a response. Without the cancel, a GET of a live stream would
        // not return until the broadcast ended.
        status = response.status;
        return false;
      },
      [](const char*, std::size_t) { return false; });
  return status;
}

// Each test gets a kwl-server process of its own with a fresh data folder, so bans, administrators
// and broadcasts of one test do not reach the next.
class LiveModeration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both skips return from SetUp before the server is started, and gtest then does not run the
    // test body, so no test meets a null server_ or api_.
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    const std::string config = folder_.path() + "/config.json";
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before the server is started with it. The code must be the one signIn() sends.
    std::ofstream(config) << R"({"sms_code": ")" << servertest::kFixedSmsCode << R"("})";
    server_ = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder_.path() + "/server",
                                                          std::vector<std::string>{"--config", config});
    ASSERT_TRUE(server_->waitUntilListening()) << server_->stderrText();
    api_ = std::make_unique<ApiClient>(server_->origin(), wallMs);
  }

  SignedInUser signIn(const std::string& lineNumber) {
    return servertest::signInWithFixedCode(*api_, lineNumber, servertest::kFixedSmsCode);
  }
  // Runs an operation as the given user: the session key travels in the request options, not in
  // the body. Without a body argument an empty JSON object is posted, not null.
  Reply call(const SignedInUser& user, const std::string& operation, json body = json::object()) {
    RequestOptions as;
    as.sessionKey = user.sessionKey;
    return api_->post(operation, std::move(body), as);
  }

  // Declared before server_ so that it is destroyed after it: the server's files lie in this
  // folder.
  servertest::TempFolder folder_;
  std::unique_ptr<kwltest::KwlServerProcess> server_;
  std::unique_ptr<ApiClient> api_;
};

TEST_F(LiveModeration, ABanAndAnAdministratorsStopEndThePublisherAndItsViewerAndTheCredentialPublishesNoMore) {
  const SignedInUser admin = signIn("13900000201");
  std::string error;
  // The right is granted directly in the data folder of the running server, not through the API.
  // The path has to be the folder passed to KwlServerProcess plus "/data"; the argument has the
  // form "<user id>=on", and 0 means success.
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(folder_.path() + "/server/data",
                                                         std::to_string(admin.id) + "=on", &error),
            0)
      << error;
  // The two ways to end a broadcast need different ids: the ban takes the host's user id, the stop
  // takes the broadcast's id. Each function gets both and ignores the one it does not need.
  struct Row {
    const char* name;
    const char* hostNumber;
    std::function<Reply(const SignedInUser& host, std::int64_t broadcast)> end;
  };
  const Row rows[] = {
      {"the broadcaster is banned", "13900000202",
       [&](const SignedInUser& host, std::int64_t) { return call(admin, "blacklistUser", {{"user_id", host.id}}); }},
      {"an administrator stops the room", "13900000203",
       [&](const SignedInUser&, std::int64_t broadcast) {
         return call(admin, "stopBroadcast", {{"broadcast_id", broadcast}});
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A host of its own for each row: the first row's host is banned by the time the second row
    // runs.
    const SignedInUser host = signIn(row.hostNumber);
    const Reply created = call(host, "createBroadcast");
    ASSERT_EQ(created.status, 200) << created.text;
    const auto id = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    const std::string push = created.data()["push_url"].get<std::string>();
    const std::string play = pathOf(created.data()["broadcast"]["flv_play_url"].get<std::string>());

    // Its complaint at the drop ("Broken pipe") is expected: kept out of the test's output.
    kwltest::ShellChild publisher(kwltest::ffmpegPublishCommand(push, 120, 25) + " 2>/dev/null");
    // Live once the relay answers the play path (until then it answers 404).
    ASSERT_TRUE(kwltest::pumpUntil([&] { return playStatus(server_->origin(), play) == 200; }, 30s))
        << server_->stderrText();
    kwltest::ViewerSwarm viewer(portOf(server_->origin()), play);
    ASSERT_EQ(viewer.add(1), 1u);
    // Waiting for more than 10000 bytes makes sure that the viewer is in the middle of the stream
    // when the broadcast is ended, not just connected.
    ASSERT_TRUE(kwltest::pumpUntil([&] { return viewer.bytes().at(0) > 10000; }, 30s)) << "the viewer gets no stream";

    const Reply ended = row.end(host, id);
    ASSERT_EQ(ended.status, 200) << ended.text;
    // One deadline for both waits, counted from the moderator's answer: if the publisher takes 3 s
    // to go, the viewer's stream has 2 s left to end.
    const auto deadline = std::chrono::steady_clock::now() + kEndBound;
    const auto left = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    EXPECT_TRUE(publisher.waitExit(left())) << "the publisher still runs " << kEndBound.count() << " s later";
    // left() is zero or negative once the publisher's wait has used up the bound; the minimum of 1
    // ms still gives the viewer's check a positive time.
    EXPECT_TRUE(kwltest::pumpUntil([&] { return viewer.closedByServer() == 1; }, std::max(left(), 1ms)))
        << "the viewer still gets the stream";
    const std::string tail = viewer.viewers().at(0).tail;
    // A chunked response ends with the chunk "0\r\n\r\n", five bytes, so the server finished the
    // stream and did not just cut the connection. The size is tested first because size() - 5
    // would wrap around on a shorter tail.
    EXPECT_TRUE(tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "0\r\n\r\n") == 0)
        << "the viewer had the end of the stream";

    // The publisher comes back with the same credential: refused, and nothing is played.
    int code = 0;
    // Three seconds of stream that were accepted would end with code 0, which is also the starting
    // value of code, so only a reported failure passes.
    kwltest::runCommand("timeout 30 " + kwltest::ffmpegPublishCommand(push, 3, 25), &code);
    EXPECT_NE(code, 0) << "the credential published again";
    EXPECT_EQ(playStatus(server_->origin(), play), 404);
  }
}

}  // namespace

namespace {

// Whether the server's log has a line holding every piece, in order within the line.
bool logHas(const kwltest::KwlServerProcess& server, const std::vector<std::string>& pieces) {
  // Works on one copy of the log taken at the call; lines written later are not seen. All pieces
  // must be in the same line, so parts of messages about different broadcasts do not add up to a
  // match.
  const std::string text = server.stderrText();
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack its newline: find then gives npos, and min turns that into the text's
    // size. The next start is size + 1, which ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    std::size_t at = 0;
    bool all = true;
    for (const auto& piece : pieces) {
      // The search goes on from where the previous piece was found, which keeps the order; every
      // new line starts again from 0.
      at = line.find(piece, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
    }
    if (all) return true;
    start = end + 1;
  }
  return false;
}

// A stream whose H.264 or AAC configuration leaves the stream bounds is refused at the
// ingest: the relay passes none of it on, nginx drops the publisher, the log says why; a
// stream within the bounds plays on.
TEST_F(LiveModeration, AStreamBeyondTheBoundsIsRefusedAtTheIngestAndOneWithinPlays) {
  const auto publish = [](const std::string& push, const std::string& size, const std::string& extra,
                          const std::string& audioRate) {
    // The helper's command is edited as text, and the lengths 7, 17 and 8 are those of the pieces
    // replaced. If the helper stops writing one of them, find gives npos and replace throws, so
    // the test fails instead of publishing an unintended stream. The audio rate is set at the
    // source and at the encoder alike: "96000" gives "sample_rate=96000" and "-c:a aac -ar 96000".
    std::string command = kwltest::ffmpegPublishCommand(push, 60, 25, "300k", size);
    command.replace(command.find(" -bf 0 "), 7, " -bf 0 " + extra + " ");
    command.replace(command.find("sample_rate=44100"), 17, "sample_rate=" + audioRate);
    command.replace(command.find("-c:a aac"), 8, "-c:a aac -ar " + audioRate);
    return command + " 2>/dev/null";
  };
  struct Row {
    const char* name;
    const char* hostNumber;
    const char* size;
    const char* extra;
    const char* audioRate;
    const char* reason;  // empty: within the bounds, it plays
  } rows[] = {
      {"a 2000x1200 picture", "13900000211", "2000x1200", "", "44100", "coded size 2000x1200"},
      {"16 reference frames at 320x240", "13900000212", "320x240", "-refs 16", "44100", "max_num_ref_frames 16"},
      {"96 kHz sound", "13900000213", "320x240", "", "96000", "AAC sampling frequency 96000"},
      {"a phone's 1080x1920 picture with 4 references", "13900000214", "1080x1920", "-refs 4", "48000", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const SignedInUser host = signIn(row.hostNumber);
    const Reply created = call(host, "createBroadcast");
    ASSERT_EQ(created.status, 200) << created.text;
    const auto id = created.data()["broadcast"]["id"].get<std::int64_t>();
    ASSERT_EQ(call(host, "startBroadcast", {{"broadcast_id", id}}).status, 200);
    const std::string play = pathOf(created.data()["broadcast"]["flv_play_url"].get<std::string>());
    kwltest::ShellChild publisher(publish(created.data()["push_url"].get<std::string>(), row.size, row.extra,
                                          row.audioRate));
    if (*row.reason == '\0') {
      ASSERT_TRUE(kwltest::pumpUntil([&] { return playStatus(server_->origin(), play) == 200; }, 30s))
          << server_->stderrText();
      kwltest::ViewerSwarm viewer(portOf(server_->origin()), play);
      ASSERT_EQ(viewer.add(1), 1u);
      EXPECT_TRUE(kwltest::pumpUntil([&] { return viewer.bytes().at(0) > 100000; }, 30s))
          << "the viewer gets no stream";
      // A short look, not a wait: waitExit is expected to time out because the publisher has most
      // of its 60 s left.
      EXPECT_FALSE(publisher.waitExit(10ms)) << "the publisher was dropped";
      EXPECT_FALSE(logHas(*server_, {"broadcast " + std::to_string(id), "refused at the ingest"}));
      continue;
    }
    // The command publishes for 60 s, so an exit within 20 s means it did not simply reach its
    // end.
    EXPECT_TRUE(publisher.waitExit(20s)) << "the publisher still runs";
    // The text right after the id keeps broadcast 1 from matching a line about broadcast 12, and
    // the reason in the same line shows that the intended bound was the one hit.
    EXPECT_TRUE(logHas(*server_, {"broadcast " + std::to_string(id) + " refused at the ingest", row.reason}))
        << server_->stderrText();
    EXPECT_EQ(playStatus(server_->origin(), play), 404);
  }
}

}  // namespace

namespace {

// Every stop ends the publications of the broadcasts it stops, through the running program:
// creating a new broadcast, the broadcaster's own stop, and an administrator's stop with the
// ban from broadcasting (which leaves none of the broadcaster's streams on air).
TEST_F(LiveModeration, EveryStopEndsThePublicationsOfTheBroadcastsItStops) {
  const SignedInUser admin = signIn("13900000221");
  std::string error;
  ASSERT_EQ(kwlserver::DevelopmentCommands::setRoomAdmin(folder_.path() + "/server/data",
                                                         std::to_string(admin.id) + "=on", &error),
            0)
      << error;
  struct Live {
    std::int64_t id = 0;
    std::string play;
    std::unique_ptr<kwltest::ShellChild> publisher;
  };
  // Uses EXPECT because ASSERT returns without a value, which a lambda returning Live cannot do.
  // It returns once the play path answers 200, or after 30 s with a failure recorded, so callers
  // normally hold a broadcast that is on air.
  const auto goLive = [&](const SignedInUser& host) {
    Live live;
    const Reply created = call(host, "createBroadcast");
    EXPECT_EQ(created.status, 200) << created.text;
    live.id = created.data()["broadcast"]["id"].get<std::int64_t>();
    EXPECT_EQ(call(host, "startBroadcast", {{"broadcast_id", live.id}}).status, 200);
    live.play = pathOf(created.data()["broadcast"]["flv_play_url"].get<std::string>());
    live.publisher = std::make_unique<kwltest::ShellChild>(
        kwltest::ffmpegPublishCommand(created.data()["push_url"].get<std::string>(), 120, 25) + " 2>/dev/null");
    EXPECT_TRUE(kwltest::pumpUntil([&] { return playStatus(server_->origin(), live.play) == 200; }, 30s))
        << server_->stderrText();
    return live;
  };
  // The publisher's exit is awaited first, because the play path is asked only once and has to
  // answer 404 by then.
  const auto expectEnded = [&](Live& live, const char* what) {
    EXPECT_TRUE(live.publisher->waitExit(kEndBound)) << what << ": the publisher still runs";
    EXPECT_EQ(playStatus(server_->origin(), live.play), 404) << what;
  };

  {
    SCOPED_TRACE("the broadcaster creates another broadcast, then stops it");
    const SignedInUser host = signIn("13900000222");
    Live first = goLive(host);
    Live second = goLive(host);  // its creation stops the first
    expectEnded(first, "the older broadcast");
    // Checked after the first publisher has gone, so the stop has already taken effect: it must
    // end the older broadcast alone, not everything this host publishes.
    EXPECT_FALSE(second.publisher->waitExit(10ms)) << "the new broadcast's publisher was dropped";
    EXPECT_EQ(call(host, "stopBroadcast", {{"broadcast_id", second.id}}).status, 200);
    expectEnded(second, "the broadcaster's own stop");
  }
  {
    SCOPED_TRACE("an administrator stops a broadcast with the ban from broadcasting");
    // Another host than in the block above, since this one ends up banned.
    const SignedInUser host = signIn("13900000223");
    Live live = goLive(host);
    EXPECT_EQ(call(admin, "stopBroadcast", {{"broadcast_id", live.id}, {"blacklist_user", true}}).status, 200);
    expectEnded(live, "the stopped broadcast");
    // The stop ends the stream on air; this shows that blacklist_user also took effect on the
    // account, which can no longer create a broadcast.
    EXPECT_NE(call(host, "createBroadcast").status, 200) << "the banned broadcaster went live again";
  }
}

}  // namespace
