// Cover pictures of live broadcasts: the decoder refuses what is not an AVC key frame, the
// fanout keeps its newest key frame, and the kwl-server program (with its nginx) gives a
// broadcast that ffmpeg publishes a cover from its own stream that another user's feeds
// carry and that the image service scales, then drops the broadcast from the feeds and
// names it in the heartbeat once it stops.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "server/live/FlvFanout.h"
#include "server/pictures/CoverPicture.h"
#include "server/pictures/PhotoImages.h"
#include "tests/server/live/PeerProcess.h"
#include "tests/server/ServerTestSupport.h"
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
using Bytes = std::vector<std::uint8_t>;

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A small but plausible AVC configuration record (SPS and PPS of a 16x16 baseline stream
// are not needed for the refusals below).
const Bytes kConfigTag = {0x17, 0x00, 0, 0, 0, 0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x00, 0x00, 0x01, 0x00, 0x00};

TEST(CoverPicture, RefusesWhatIsNotAnAvcKeyFrameWithAReason) {
  struct Row {
    const char* name;
    Bytes config;
    Bytes frame;
  };
  const Row rows[] = {
      {"empty tags", {}, {}},
      {"configuration of another codec", {0x12, 0x00, 0, 0, 0, 1, 2, 3}, {0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65}},
      {"units given as the configuration", {0x17, 0x01, 0, 0, 0, 1, 2, 3}, {0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65}},
      {"an inter frame", kConfigTag, {0x27, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x41}},
      {"a key frame tag with nothing in it", kConfigTag, {0x17, 0x01, 0, 0, 0}},
      {"garbage units", kConfigTag, {0x17, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x65, 1, 2, 3}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string why;
    EXPECT_FALSE(kwlserver::CoverPicture::jpegFromKeyFrame(row.config, row.frame, 720, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(CoverPicture, FanoutKeepsTheNewestKeyFrameWithItsConfiguration) {
  live::FlvFanout fanout;
  EXPECT_FALSE(fanout.latestKeyFrame());
  fanout.append(live::kFlvVideoTag, 0, kConfigTag);
  fanout.append(live::kFlvVideoTag, 0, Bytes{0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65, 0xAA});
  fanout.append(live::kFlvVideoTag, 40, Bytes{0x27, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x41, 0xBB});
  auto first = fanout.latestKeyFrame();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->number, 1u);
  EXPECT_EQ(first->videoConfig, kConfigTag);
  const auto body = first->body();
  EXPECT_EQ(Bytes(body.begin(), body.end()), (Bytes{0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65, 0xAA}));
  fanout.append(live::kFlvVideoTag, 80, Bytes{0x17, 0x01, 0, 0, 0, 0, 0, 0, 1, 0x65, 0xCC});
  const auto second = fanout.latestKeyFrame();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->number, 2u);
  EXPECT_EQ(second->body().back(), 0xCC);
}

class CoverPictureRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    if (std::system("command -v ffmpeg > /dev/null") != 0) KWL_SKIP_WITHOUT_PEER("ffmpeg");
    const std::string config = folder_.path() + "/config.json";
    std::ofstream(config) << R"({"sms_code": ")" << servertest::kFixedSmsCode << R"("})";
    server_ = std::make_unique<kwltest::KwlServerProcess>(KWL_SERVER_BINARY, folder_.path() + "/server",
                                                          std::vector<std::string>{"--config", config});
    ASSERT_TRUE(server_->waitUntilListening()) << server_->stderrText();
    api_ = std::make_unique<ApiClient>(server_->origin(), wallMs);
  }

  Reply post(const std::string& operation, const std::string& sessionKey, json body = json::object()) {
    RequestOptions as;
    as.sessionKey = sessionKey;
    return api_->post(operation, std::move(body), as);
  }

  // The feed's entry for broadcast `id`, or null.
  json entryIn(const std::string& feed, const std::string& sessionKey, std::int64_t id) {
    const Reply page = post(feed, sessionKey);
    if (page.status != 200) return nullptr;
    for (const auto& b : page.data()["broadcasts"]) {
      if (b["id"] == id) return b;
    }
    return nullptr;
  }

  std::string get(const std::string& url) {
    const auto pathAt = url.find('/', url.find("//") + 2);
    httplib::Client client(url.substr(0, pathAt));
    const auto reply = client.Get(url.substr(pathAt).c_str());
    return reply && reply->status == 200 ? reply->body : std::string();
  }

  servertest::TempFolder folder_;
  std::unique_ptr<kwltest::KwlServerProcess> server_;
  std::unique_ptr<ApiClient> api_;
};

TEST_F(CoverPictureRoad, ALiveBroadcastShowsACoverFromItsStreamAndLeavesTheFeedsWhenItStops) {
  const std::string host = servertest::signInWithFixedCode(*api_, "13900000201", servertest::kFixedSmsCode).sessionKey;
  const std::string viewer = servertest::signInWithFixedCode(*api_, "13900000202", servertest::kFixedSmsCode).sessionKey;
  const Reply created = post("createBroadcast", host);
  ASSERT_EQ(created.status, 200) << created.text;
  const auto id = created.data()["broadcast"]["id"].get<std::int64_t>();
  ASSERT_EQ(post("startBroadcast", host, {{"broadcast_id", id}}).status, 200);
  // Listed at once, without a cover until the stream has shown a key frame.
  const json before = entryIn("getRecentBroadcasts", viewer, id);
  ASSERT_TRUE(before.is_object());
  EXPECT_TRUE(before["cover_media"].is_null());

  kwltest::ShellChild publisher(
      kwltest::ffmpegPublishCommand(created.data()["push_url"].get<std::string>(), 60, 25, "400k", "640x360"));
  std::string coverUrl;
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        const json entry = entryIn("getPopularBroadcasts", viewer, id);
        if (!entry.is_object() || !entry["cover_media"].is_object()) return false;
        coverUrl = entry["cover_media"]["url"].get<std::string>();
        return true;
      },
      30s))
      << server_->stderrText();
  EXPECT_EQ(coverUrl.rfind(server_->origin() + "/uploads/covers/" + std::to_string(id) + "-", 0), 0u) << coverUrl;
  EXPECT_EQ(entryIn("getRecentBroadcasts", viewer, id)["cover_media"]["url"], coverUrl);

  // The picture is the stream's own, at its size, and the image service scales it.
  const std::string whole = get(coverUrl);
  const auto info = kwlserver::PhotoImages::decodeCheck(whole);
  ASSERT_TRUE(info) << whole.size() << " bytes at " << coverUrl;
  EXPECT_EQ(info->width, 640);
  EXPECT_EQ(info->height, 360);
  const auto thumbnail = kwlserver::PhotoImages::decodeCheck(get(coverUrl + "?imageView2/1/w/277/h/493/format/jpg"));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->width, 277);
  EXPECT_EQ(thumbnail->height, 493);
  // Another broadcast's cover is not served under this one's address.
  EXPECT_TRUE(get(server_->origin() + "/uploads/covers/" + std::to_string(id + 1000) + "-1.jpg").empty());

  // Renewed while live: a later key frame gives a new address.
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] {
        const json entry = entryIn("getPopularBroadcasts", viewer, id);
        return entry.is_object() && entry["cover_media"].is_object() && entry["cover_media"]["url"] != coverUrl;
      },
      45s))
      << "the cover was not renewed";

  ASSERT_EQ(post("stopBroadcast", host, {{"broadcast_id", id}}).status, 200);
  publisher.kill();
  EXPECT_TRUE(entryIn("getPopularBroadcasts", viewer, id).is_null());
  const Reply heartbeat = post("readHeartbeat", viewer);
  ASSERT_EQ(heartbeat.status, 200) << heartbeat.text;
  EXPECT_NE(std::find(heartbeat.data()["recent_stopped_broadcast_ids"].begin(),
                      heartbeat.data()["recent_stopped_broadcast_ids"].end(), json(id)),
            heartbeat.data()["recent_stopped_broadcast_ids"].end());
  // The cover goes with the stream.
  EXPECT_TRUE(kwltest::pumpUntil([&] { return get(coverUrl).empty(); }, 10s));
}

}  // namespace
