// The kwl-server program under the load of viewers: one broadcast published with ffmpeg
// through its nginx, a thousand viewers holding /live/<id>.flv and two hundred connections
// that send nothing, and signed API calls still answer. Timing is not asserted here (the
// figures come from bench/flv_relay_bench): a call only has to answer within a bound that
// only a hang would exceed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "server/http/OpenFileLimit.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/live/PeerProcess.h"
#include "tests/server/live/ViewerSwarm.h"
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

constexpr std::size_t kViewers = 1000;
constexpr std::size_t kIdle = 200;
// A bound that only a hang exceeds.
constexpr auto kAnswerBound = 5s;

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int portOf(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

std::string pathOf(const std::string& url) { return url.substr(url.find('/', url.find("//") + 2)); }

class ViewerLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    // The viewers, the idle connections and the server (which inherits the limit).
    ASSERT_GE(kwlserver::raiseOpenFileLimit(4096), kViewers + kIdle + 200) << "the open-file limit is too low";
    const std::string config = folder_.path() + "/config.json";
    std::ofstream(config) << R"({"sms_code": ")" << servertest::kFixedSmsCode << R"("})";
    server_ = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder_.path() + "/server",
                                                          std::vector<std::string>{"--config", config});
    ASSERT_TRUE(server_->waitUntilListening()) << server_->stderrText();
    api_ = std::make_unique<ApiClient>(server_->origin(), wallMs);
  }

  // Signs in by phone with the server's fixed code; the session key.
  std::string signIn(const std::string& lineNumber) {
    return servertest::signInWithFixedCode(*api_, lineNumber, servertest::kFixedSmsCode).sessionKey;
  }

  // A signed call that has to answer; what it answered.
  Reply answered(const std::string& operation, const std::string& sessionKey, json body = json::object()) {
    RequestOptions as;
    as.sessionKey = sessionKey;
    auto reply = std::async(std::launch::async, [&] { return api_->post(operation, body, as); });
    EXPECT_EQ(reply.wait_for(kAnswerBound), std::future_status::ready) << operation << " does not answer";
    return reply.get();
  }

  servertest::TempFolder folder_;
  std::unique_ptr<kwltest::KwlServerProcess> server_;
  std::unique_ptr<ApiClient> api_;
};

TEST_F(ViewerLoad, SignedCallsAnswerWhileAThousandViewersWatchAndTwoHundredConnectionsIdle) {
  const std::string host = signIn("13900000101");
  const std::string watcher = signIn("13900000102");
  RequestOptions asHost;
  asHost.sessionKey = host;
  const Reply created = api_->post("createBroadcast", json::object(), asHost);
  ASSERT_EQ(created.status, 200) << created.text;
  const auto id = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(api_->post("startBroadcast", {{"broadcast_id", id}}, asHost).status, 200);
  const std::string push = created.data()["push_url"].get<std::string>();
  const std::string flv = created.data()["broadcast"]["flv_play_url"].get<std::string>();
  ASSERT_EQ(flv.rfind(server_->origin() + "/live/", 0), 0u) << flv;

  kwltest::ShellChild publisher(kwltest::ffmpegPublishCommand(push, 90, 50, "500k"));
  const int port = portOf(server_->origin());
  // Live once a viewer gets the stream (until then the relay answers 404).
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        httplib::Client client(server_->origin());
        client.set_read_timeout(2, 0);
        std::size_t got = 0;
        client.Get(pathOf(flv).c_str(), [&](const char*, std::size_t n) {
          got += n;
          return got < 20000;
        });
        return got >= 20000;
      },
      30s))
      << server_->stderrText();

  kwltest::ViewerSwarm swarm(port, pathOf(flv));
  ASSERT_EQ(swarm.add(kViewers, true), kViewers);
  ASSERT_EQ(swarm.addIdle(kIdle), kIdle);
  // Every viewer has its response head and the start of the stream (the cached group).
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        const auto bytes = swarm.bytes();
        return *std::min_element(bytes.begin(), bytes.end()) > 10000;
      },
      30s))
      << "viewers without the stream's start";

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const Reply me = answered("readMe", watcher);
    ASSERT_EQ(me.status, 200) << me.text;
    EXPECT_TRUE(me.data()["me"]["id"].is_number_integer());
    const Reply room = answered("getBroadcastActivities", watcher, {{"broadcast_id", id}});
    EXPECT_EQ(room.status, 200) << room.text;
  }

  // Nobody was let go, and every viewer still gets the live stream.
  const auto before = swarm.bytes();
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        const auto now = swarm.bytes();
        for (std::size_t i = 0; i < now.size(); ++i) {
          if (now[i] <= before[i]) return false;
        }
        return true;
      },
      20s))
      << "a viewer's stream stopped";
  EXPECT_EQ(swarm.closedByServer(), 0u);
  for (const auto& v : swarm.viewers()) {
    ASSERT_EQ(v.head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << v.head;
    EXPECT_NE(v.head.find("Content-Type: video/x-flv\r\n"), std::string::npos) << v.head;
    EXPECT_NE(v.head.find("Transfer-Encoding: chunked\r\n"), std::string::npos) << v.head;
    EXPECT_NE(v.head.find("\r\nFLV\x01"), std::string::npos) << "the FLV header first";
  }

  // When the publisher goes, every viewer gets the end of the stream.
  publisher.kill();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return swarm.closedByServer() == kViewers; }, 30s))
      << swarm.closedByServer() << " of " << kViewers << " viewers had the end";
  for (const auto& v : swarm.viewers()) {
    EXPECT_EQ(v.tail.substr(v.tail.size() - 5), "0\r\n\r\n") << "the last chunk";
  }
  EXPECT_EQ(answered("readMe", watcher).status, 200);
}

// A crowd of viewers that never read: one address holds only a handful of a broadcast's
// viewers (the rest are refused with 503), and viewers that take nothing are let go within
// the relay's lag time, while a viewer who reads watches on throughout. (How soon other
// viewers start beside such a crowd is measured by bench/flv_relay_bench.)
TEST_F(ViewerLoad, OneAddressHoldsAHandfulOfABroadcastsViewersAndViewersThatReadNothingAreLetGo) {
  constexpr std::size_t kHandful = 8, kFromOne = 40, kFromMany = 200;
  RequestOptions asHost;
  asHost.sessionKey = signIn("13900000111");
  const Reply created = api_->post("createBroadcast", json::object(), asHost);
  ASSERT_EQ(created.status, 200) << created.text;
  const auto id = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(api_->post("startBroadcast", {{"broadcast_id", id}}, asHost).status, 200);
  kwltest::ShellChild publisher(
      kwltest::ffmpegPublishCommand(created.data()["push_url"].get<std::string>(), 120, 50, "500k"));
  const int port = portOf(server_->origin());
  const std::string path = pathOf(created.data()["broadcast"]["flv_play_url"].get<std::string>());
  kwltest::ViewerSwarm reader(port, path);
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        // Until the broadcast is live a viewer gets 404 and is closed: then another comes.
        if (reader.size() == 0 || reader.viewers().back().closed) reader.add(1, true);
        return reader.bytes().back() > 20000;
      },
      30s))
      << server_->stderrText();
  const std::size_t readerIndex = reader.size() - 1;
  const std::size_t closedBefore = reader.closedByServer();

  kwltest::ViewerSwarm one(port, path), many(port, path);
  ASSERT_EQ(one.addSilent(kFromOne), kFromOne);
  ASSERT_EQ(many.addSilent(kFromMany, true), kFromMany);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return one.silentAnswers().waiting == 0; }, 10s));
  const auto answers = one.silentAnswers();
  EXPECT_EQ(answers.ok, kHandful) << "viewers of the broadcast from one address let in";
  EXPECT_EQ(answers.refused, kFromOne - kHandful);
  // Every viewer that reads nothing is let go: the lag time (10 s) after its last take, which
  // comes once its small send buffer is full.
  EXPECT_TRUE(kwltest::pumpUntil(
      [&] { return one.silentAnswers().ok == 0 && many.silentAnswers().closed == kFromMany; }, 40s))
      << "still held: " << one.silentAnswers().ok << " from one address, "
      << kFromMany - many.silentAnswers().closed << " from many\n"
      << server_->stderrText();
  // The reader watched on, and its address's places are back for new viewers.
  const long readBefore = reader.bytes().at(readerIndex);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return reader.bytes().at(readerIndex) > readBefore + 10000; }, 10s));
  EXPECT_EQ(reader.closedByServer(), closedBefore);
  kwltest::ViewerSwarm again(port, path);
  ASSERT_EQ(again.add(1), 1u);
  EXPECT_TRUE(kwltest::pumpUntil([&] { return again.bytes().at(0) > 10000; }, 10s)) << "127.0.0.1 is let in again";
}

}  // namespace
