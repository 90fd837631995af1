// Two users against the real kwl-server with its nginx: A goes live (ffmpeg publishing a
// test picture with A's own credential), B's hot feed lists A's broadcast with the cover
// picture the server took from A's stream after one refresh, B's live card loads that
// picture through the image loader, and when A stops, the row goes once B's heartbeat
// names the broadcast (posted as the tab bar posts it).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "discovery/cells/KWLLiveCardCell.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/feeds/KWLLiveHotViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Value.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/app/AppUiTestSupport.h"
#include "tests/support/KwlServerProcess.h"
#include "tests/support/TestEnvironment.h"

#ifndef KWL_SERVER_BINARY
#define KWL_SERVER_BINARY ""
#endif

namespace kwltest {
namespace {

using namespace std::chrono_literals;

// ffmpeg publishing a test picture and a tone in real time until the object goes.
class Publisher {
 public:
  explicit Publisher(const std::string& url) {
    const std::string command =
        "exec ffmpeg -nostdin -v error -re -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440 "
        "-t 60 -c:v libx264 -preset ultrafast -tune zerolatency -pix_fmt yuv420p -g 25 -bf 0 -c:a aac -ac 1 -f flv '" +
        url + "'";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Publisher() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

class FeedEndToEndTest : public AppUiTest {
 protected:
  void SetUp() override {
    AppUiTest::SetUp();
    if (std::string(KWL_SERVER_BINARY).empty()) GTEST_SKIP() << "this build has no kwl-server";
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    if (std::system("command -v ffmpeg > /dev/null") != 0) KWL_SKIP_WITHOUT_PEER("ffmpeg");
    const std::string serverConfig = dataRoot().path() + "/server-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(serverConfig, R"({"sms_code": "246810"})").ok());
    backEnd = std::make_unique<KwlServerProcess>(KWL_SERVER_BINARY, dataRoot().path() + "/kwl-server",
                                                 std::vector<std::string>{"--config", serverConfig});
    ASSERT_TRUE(backEnd->waitUntilListening()) << backEnd->stderrText();
    const std::string path = dataRoot().path() + "/e2e-config.json";
    ASSERT_TRUE(foundation::writeFileAtomically(
                    path, R"({"variants": {"com.qtx.qtx": {"APISecretKey": "ios:00000000000000000000000000000001"}},)"
                          R"("servers": {"domestic": {"production": ")" +
                              backEnd->origin() + R"("}}})")
                    .ok());
    KWLNetworkingManager::resetForTesting();
    useConfiguration(path);
  }
  void TearDown() override {
    KWLNetworkingManager::resetForTesting();
    AppUiTest::TearDown();
  }

  // POSTs through the client's own API client; the whole reply (null on failure).
  foundation::Value post(const std::string& path, foundation::Value body = nullptr) {
    foundation::Value reply;
    bool done = false;
    KWLNetworkingManager::postRequestWithPath(
        path, body,
        [&](const foundation::Value& r) {
          reply = r;
          done = true;
        },
        [&](const net::HttpError&) { done = true; });
    EXPECT_TRUE(pumpUntil([&] { return done; }, 20s)) << path;
    return reply;
  }

  struct Session {
    std::shared_ptr<KWLUser> user;
    std::string key;
  };
  Session signIn(const std::string& lineNumber) {
    post("/api/v4/sendVerificationCode", {{"calling_code", "86"}, {"line_number", lineNumber}});
    const auto reply =
        post("/api/v4/login", {{"calling_code", "86"}, {"line_number", lineNumber}, {"code", "246810"}});
    Session s;
    s.key = foundation::textAt(reply, "data.session_key").value_or("");
    s.user = std::make_shared<KWLUser>();
    s.user->setUserID(foundation::findPath(reply, "data.me.id") ? foundation::findPath(reply, "data.me.id")->get<std::int64_t>() : 0);
    EXPECT_FALSE(s.key.empty()) << backEnd->stderrText();
    return s;
  }
  // Signs in with the whole "me" of the reply (its phone number included).
  Session signInFully(const std::string& lineNumber) {
    post("/api/v4/sendVerificationCode", {{"calling_code", "86"}, {"line_number", lineNumber}});
    const auto reply =
        post("/api/v4/login", {{"calling_code", "86"}, {"line_number", lineNumber}, {"code", "246810"}});
    Session s;
    s.key = foundation::textAt(reply, "data.session_key").value_or("");
    const auto* me = foundation::findPath(reply, "data.me");
    s.user = me ? KWLBaseModel::objectWithKeyValues<KWLUser>(*me) : nullptr;
    EXPECT_TRUE(s.user && !s.key.empty()) << backEnd->stderrText();
    return s;
  }
  static void actAs(const Session& s) {
    KWLUtility::loginSuccess(s.user, s.key);
    KWLUtility::setCurrentUser(s.user);
  }

  std::unique_ptr<KwlServerProcess> backEnd;
};

TEST_F(FeedEndToEndTest, BSeesAsBroadcastWithItsCoverAfterOneRefreshAndLosesItAtTheHeartbeatAfterAStops) {
  const Session a = signIn("13912340011");
  const Session b = signIn("13912340012");
  actAs(a);
  const auto created = post("/api/v4/createBroadcast", foundation::Value::object());
  const auto* idValue = foundation::findPath(created, "data.broadcast.id");
  ASSERT_TRUE(idValue) << created.dump();
  const auto id = idValue->get<std::int64_t>();
  ASSERT_TRUE(post("/api/v4/startBroadcast", {{"broadcast_id", id}}).is_object());
  Publisher publisher(foundation::textAt(created, "data.push_url").value_or(""));

  // The server takes the cover from the stream's first key frame.
  actAs(b);
  ASSERT_TRUE(pumpUntil(
      [&] {
        const auto page = post("/api/v4/getPopularBroadcasts");
        const auto* list = foundation::findPath(page, "data.broadcasts");
        if (!list || !list->is_array()) return false;
        for (const auto& live : *list) {
          if (live.value("id", 0) == id && live["cover_media"].is_object()) return true;
        }
        return false;
      },
      30s))
      << backEnd->stderrText();

  // One refresh of B's hot feed lists it with the cover at the card's thumbnail size.
  auto feed = KWLLiveHotViewModel::create();
  feed->setActive(true);
  std::shared_ptr<KWLLiveCardCellViewModel> row;
  ASSERT_TRUE(pumpUntil([&] {
    for (long i = 0; i < feed->numberOfLives(); ++i) {
      auto candidate = feed->liveCellViewModelForPrimaryAtSection(i);
      if (candidate && candidate->live() && candidate->live()->broadcastID() == id) row = candidate;
    }
    return row != nullptr;
  }));
  ASSERT_TRUE(row->coverURL());
  EXPECT_EQ(row->coverURL()->rfind(backEnd->origin() + "/uploads/covers/" + std::to_string(id) + "-", 0), 0u)
      << *row->coverURL();
  EXPECT_NE(row->coverURL()->find("?imageView2/1/w/277/h/493/format/jpg"), std::string::npos);

  // The card loads it through the image loader: the thumbnail becomes the stream's picture.
  auto card = std::make_shared<KWLLiveCardCell>();
  card->setFrame({0, 0, 185, 185});
  window->addSubview(card);
  card->setViewModel(row);
  ASSERT_TRUE(pumpUntil(
      [&] {
        auto shown = card->previewImageView().image();
        return shown && shown != kwl_defaultAvatarPlaceholder();
      },
      20s));
  EXPECT_EQ(card->previewImageView().image()->pixelWidth(), 277);

  // A stops; B's next heartbeat names the broadcast and the row goes.
  actAs(a);
  ASSERT_TRUE(post("/api/v4/stopBroadcast", {{"broadcast_id", id}}).is_object());
  actAs(b);
  const auto heartbeat = post("/api/v4/readHeartbeat");
  const auto* stopped = foundation::findPath(heartbeat, "data.recent_stopped_broadcast_ids");
  ASSERT_TRUE(stopped && stopped->is_array()) << heartbeat.dump();
  foundation::NotificationCenter::defaultCenter().post(KWLRecentStoppedBroadcastIDsNotification, nullptr,
                                                       foundation::Value{{"ids", *stopped}});
  for (long i = 0; i < feed->numberOfLives(); ++i) {
    auto left = feed->liveCellViewModelForPrimaryAtSection(i);
    EXPECT_FALSE(left && left->live() && left->live()->broadcastID() == id) << "the stopped broadcast is still listed";
  }
}

}  // namespace
}  // namespace kwltest
