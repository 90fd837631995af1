// The media player on the live service's HTTP-FLV relay, fed by the project's own
// publisher through nginx: live pictures whose camera counter moves on, a stall while
// nginx is held and play-through when it goes on, and the end when the publisher stops.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "server/http/HttpFront.h"
#include "server/live/LiveService.h"
#include "tests/server/live/ProjectPublisher.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;

// Runs the HTTP front, the live service and a player in one process, with nginx as a separate
// process that the test can hold by signal.
class PlayerRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/sbin/nginx")) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
    folder_ = std::filesystem::temp_directory_path() / ("kwl-player-relay-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    // Port 0 lets the system choose; the number must be known before the options, since
    // publicHttpOrigin contains it.
    port_ = front_.bind("127.0.0.1", 0);
    ASSERT_GT(port_, 0);
    LiveServiceOptions options;
    options.dataDir = folder_.string();
    options.publicHttpOrigin = "http://127.0.0.1:" + std::to_string(port_);
    options.log = [](const std::string&) {};
    // One key, "k", opens any broadcast id here; the other callback ignores what it is told.
    service_ = std::make_unique<LiveService>(
        options, [](const std::string&, const std::string& key) { return key == "k"; }, [](const std::string&) {});
    service_->mount(front_);
    ASSERT_TRUE(front_.start());
    std::string error;
    ASSERT_TRUE(service_->start(&error)) << error;
  }
  void TearDown() override {
    // Needed when an assertion left the test between SIGSTOP and SIGCONT: a stopped process acts
    // on no ordinary signal until it is continued.
    if (nginxHeld_) kill(nginxPid(), SIGCONT);
    // The player goes first, while the relay it reads from still runs. Its engines may outlast the
    // object, so the next line waits for their count to reach 0.
    player_.reset();
    EXPECT_TRUE(kwltest::pumpUntil([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, 20s));
    if (service_) service_->stop();
    front_.stop();
    service_.reset();
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Gives 0 when the file is missing or holds no number, so callers can check before they signal.
  pid_t nginxPid() const {
    std::ifstream in(folder_ / "nginx" / "nginx.pid");
    pid_t pid = 0;
    in >> pid;
    return pid;
  }
  // Reads the camera's counter out of the pixels the player shows, which proves that new pictures
  // arrive, not merely that the player reports progress. -1 means no picture yet.
  std::int64_t shownCounter() const {
    auto frame = player_->currentVideoFrame();
    if (!frame) return -1;
    // Rows are packed RGBA: 320 pixels make 1280 bytes. `frame` stays in scope, so the pixels
    // outlive the read.
    media::PixelBuffer picture(frame->width, frame->height, frame->width * 4, const_cast<std::uint8_t*>(frame->rgba.data()));
    return media::SyntheticCamera::readFrameNumber(picture);
  }

  std::filesystem::path folder_;
  kwlserver::HttpFront front_;
  int port_ = 0;
  std::unique_ptr<LiveService> service_;
  std::unique_ptr<media::FFmpegMediaPlayer> player_;
  // True only between a successful SIGSTOP and the SIGCONT that follows it.
  bool nginxHeld_ = false;
};

TEST_F(PlayerRelay, PlaysLiveStallsWhileTheIngestIsHeldAndEndsWithTheBroadcast) {
  kwltest::ProjectPublisher publisher;
  ASSERT_TRUE(publisher.start(service_->pushUrl("301", "k"), 320, 240, 15, 400000));
  // Waits until the relay carries tags, so the player joins a broadcast already under way.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return service_->broadcastStats("301").tagsRelayed > 30; }, 20s));

  media::MediaPlayerOptions options;
  options.audioOutput = media::MediaAudioOutputKind::Null;
  player_ = std::make_unique<media::FFmpegMediaPlayer>(
      "http://127.0.0.1:" + std::to_string(port_) + "/live/301.flv", options);
  player_->setShouldAutoplay(true);
  std::vector<unsigned> loadStates;
  // -1 stands for "not finished"; the wait at the end looks for 0 or more.
  int finished = -1, firstFrames = 0;
  auto& center = foundation::NotificationCenter::defaultCenter();
  // The observers are added before prepareToPlay, so that no early notification is missed. They
  // write to locals of this test by reference.
  auto o1 = center.addObserver(media::MediaPlayerLoadStateDidChangeNotification, player_.get(),
                               [&](const foundation::Notification&) { loadStates.push_back(player_->loadState()); });
  auto o2 = center.addObserver(media::MediaPlayerFirstVideoFrameRenderedNotification, player_.get(),
                               [&](const foundation::Notification&) { ++firstFrames; });
  auto o3 = center.addObserver(media::MediaPlayerPlaybackDidFinishNotification, player_.get(),
                               [&](const foundation::Notification& n) {
                                 finished = n.userInfo()[media::MediaPlayerPlaybackDidFinishReasonUserInfoKey].get<int>();
                               });
  player_->prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return firstFrames == 1; }, 20s))
      << "prepared " << player_->isPreparedToPlay() << ", finished " << finished << ", bytes "
      << player_->numberOfBytesReceived();
  EXPECT_EQ(player_->currentVideoFrame()->width, 320);

  // Live: the camera's counter in the shown picture moves on.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return shownCounter() >= 0; }, 10s)) << "the counter is readable";
  // With first at 40 the wait ends at 56 or later: 16 pictures on, a little over a second at 15
  // per second.
  const std::int64_t first = shownCounter();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return shownCounter() > first + 15; }, 10s));

  // nginx held: nothing reaches the relay, the player stalls; let go: it plays through.
  const pid_t nginx = nginxPid();
  // kill with pid 0 would signal the test's own process group, so a missing pid must end the test
  // here.
  ASSERT_GT(nginx, 0);
  ASSERT_EQ(kill(nginx, SIGSTOP), 0);
  nginxHeld_ = true;
  // The load state is a set of bits, hence the & rather than a comparison.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return player_->loadState() & media::kMediaLoadStateStalled; }, 10s))
      << "counter " << shownCounter() << ", shown " << player_->framesShown() << ", dropped " << player_->framesDropped();
  kill(nginx, SIGCONT);
  nginxHeld_ = false;
  ASSERT_TRUE(kwltest::pumpUntil([&] { return player_->loadState() & media::kMediaLoadStatePlaythroughOK; }, 20s));
  // Counts only notifications where the stalled bit stood alone: one hold must give one such
  // entry, with none from the start or the recovery.
  EXPECT_EQ(std::count(loadStates.begin(), loadStates.end(), media::kMediaLoadStateStalled), 1);
  // A new starting point is taken, because pictures shown before the hold may already have passed
  // the old one.
  const std::int64_t resumed = shownCounter();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return shownCounter() > resumed + 15; }, 10s));

  publisher.stop();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return finished >= 0; }, 30s));
  // The wait accepts any finish reason, so the reason is checked on its own.
  EXPECT_EQ(finished, int(media::MediaFinishReason::PlaybackEnded));
  EXPECT_EQ(player_->playbackState(), media::MediaPlaybackState::Stopped);
  // A low floor: 400000 bits a second is 50000 bytes, so 10000 is about a fifth of a second of
  // video.
  EXPECT_GT(player_->numberOfBytesReceived(), 10000);
}

}  // namespace
