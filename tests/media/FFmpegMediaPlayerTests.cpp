// The FFmpeg player against real HTTP-FLV served on 127.0.0.1: ffmpeg makes the streams,
// a local HTTP server serves them whole, cut short, damaged or not at all.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/media/FFmpegMediaPlayerInput.h"
#include "tests/media/StreamFixtures.h"
#include "tests/support/Ffprobe.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;
using media::FFmpegMediaPlayer;
using media::MediaPlayer;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every notification one player posts, in order, with the finish reason.
struct Recorder {
  explicit Recorder(const MediaPlayer* player) {
    for (const char* name : {media::MediaPlayerLoadStateDidChangeNotification,
                             media::MediaPlayerPlaybackDidFinishNotification,
                             media::MediaPlayerIsPreparedToPlayDidChangeNotification,
                             media::MediaPlayerPlaybackStateDidChangeNotification,
                             media::MediaPlayerFirstVideoFrameRenderedNotification}) {
      observers.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
          name, player, [this, player](const foundation::Notification& n) {
            EXPECT_TRUE(foundation::RunLoop::isMainThread());
            EXPECT_EQ(n.object, player);
            names.push_back(n.name);
            if (n.name == media::MediaPlayerPlaybackDidFinishNotification) {
              reason = n.userInfo()[media::MediaPlayerPlaybackDidFinishReasonUserInfoKey].get<int>();
              if (const auto* why = foundation::findPath(n.userInfo(), media::MediaPlayerPlaybackDidFinishRefusalUserInfoKey)) {
                refusal = why->get<std::string>();
              }
            }
            if (n.name == media::MediaPlayerLoadStateDidChangeNotification) {
              loadStates.push_back(static_cast<const MediaPlayer*>(n.object)->loadState());
            }
          }));
    }
  }
  int count(const std::string& name) const { return int(std::count(names.begin(), names.end(), name)); }
  bool finished() const { return reason >= 0; }

  std::vector<foundation::Observer> observers;
  std::vector<std::string> names;
  std::vector<unsigned> loadStates;
  int reason = -1;
  std::string refusal;
};

// The process's resident memory ("VmRSS") or its peak since the last reset ("VmHWM"), in MB.
double statusMB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return -1;
}
// Starts the peak over from the memory in use now.
bool resetPeakMemory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}

kwltest::Bytes bytesOf(const std::string& s) { return kwltest::Bytes(s.begin(), s.end()); }
std::string stringOf(const kwltest::Bytes& b) { return std::string(b.begin(), b.end()); }

// The payload of the first video sequence header in an FLV stream.
kwltest::Bytes firstSequenceHeader(const kwltest::Bytes& flv) {
  std::size_t at = 13;
  while (at + 15 <= flv.size()) {
    const std::uint32_t size = kwltest::be24(&flv[at + 1]);
    if (flv[at] == 9 && size > 2 && flv[at + 12] == 0) {
      return kwltest::Bytes(flv.begin() + std::ptrdiff_t(at + 11), flv.begin() + std::ptrdiff_t(at + 11 + size));
    }
    at += 15 + size;
  }
  return {};
}

class FFmpegMediaPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::filesystem::temp_directory_path() / ("kwl-player-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    // The synthetic camera's pictures (its frame counter in large digits) would need our
    // encoder; ffmpeg's test picture and a tone do for the player.
    int code = -1;
    kwltest::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                        "-i sine=frequency=440:sample_rate=44100 -t 3 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
                        "-pix_fmt yuv420p -c:a aac -b:a 64k -f flv '" +
                            (folder_ / "clip.flv").string() + "'",
                        &code, true);
    if (code == 0) clip_ = readFile((folder_ / "clip.flv").string());
    // Sound for the first second only; the pictures go on to 3 s.
    code = -1;
    kwltest::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi "
                        "-i sine=frequency=440:sample_rate=44100:duration=1 -c:v libx264 -preset ultrafast -g 25 -bf 0 "
                        "-pix_fmt yuv420p -c:a aac -b:a 64k -f flv '" +
                            (folder_ / "short-sound.flv").string() + "'",
                        &code, true);
    if (code == 0) shortSound_ = readFile((folder_ / "short-sound.flv").string());
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  void SetUp() override {
    if (clip_.empty()) KWL_SKIP_WITHOUT_PEER("ffmpeg with libx264 is needed to make the test streams");
    server_.Get("/live/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      const auto it = bodies_.find(req.matches[1]);
      if (it == bodies_.end()) {
        res.status = 404;
        return;
      }
      const std::string body = it->second;
      const bool cut = req.matches[1] == "cut.flv";
      // "paced-…" arrives over the clip's 3 s, as a live stream does, instead of at once;
      // "behind-…" too, but its first 0.6 s at once, as a relay starts a viewer with the
      // pictures it keeps since the last key frame.
      const bool behind = std::string(req.matches[1]).rfind("behind-", 0) == 0;
      const bool paced = behind || std::string(req.matches[1]).rfind("paced-", 0) == 0;
      const double leadSeconds = behind ? 0.6 : 0;
      const auto start = std::chrono::steady_clock::now();
      // Chunked, as a live relay sends; "cut.flv" stops halfway without ending the stream.
      res.set_chunked_content_provider("video/x-flv", [body, cut, paced, leadSeconds, start](std::size_t offset,
                                                                                          httplib::DataSink& sink) {
        const std::size_t end = cut ? body.size() / 2 : body.size();
        if (offset >= end) {
          if (cut) return false;  // the connection breaks off
          sink.done();
          return true;
        }
        if (paced) {
          const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          const double due = double(body.size()) * (elapsed + leadSeconds) / 3.0 + 24 * 1024;
          if (double(offset) >= due) {
            std::this_thread::sleep_for(10ms);  // the server's pace, not the test's wait
            return true;
          }
        }
        const std::size_t n = std::min<std::size_t>(16 * 1024, end - offset);
        sink.write(body.data() + offset, n);
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    ASSERT_TRUE(kwltest::pumpUntil([&] { return server_.is_running(); }));
  }

  void TearDown() override {
    players_.clear();
    // Shut-down players finish on their own threads; wait for them before the server goes.
    EXPECT_TRUE(kwltest::pumpUntil([] { return FFmpegMediaPlayer::runningEngines() == 0; }, 20s));
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/live/" + name;
  }
  FFmpegMediaPlayer& makePlayer(const std::string& name, media::MediaPlayerOptions options = {}) {
    options.audioOutput = media::MediaAudioOutputKind::Null;
    players_.push_back(std::make_unique<FFmpegMediaPlayer>(url(name), options));
    players_.back()->setShouldAutoplay(true);
    return *players_.back();
  }

  static inline std::filesystem::path folder_;
  static inline std::string clip_;
  static inline std::string shortSound_;
  std::map<std::string, std::string> bodies_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::vector<std::unique_ptr<FFmpegMediaPlayer>> players_;
};

TEST_F(FFmpegMediaPlayerTest, PlaysAStreamToItsEndAndReportsEachStepOnTheMainQueue) {
  bodies_["s1.flv"] = clip_;
  auto& player = makePlayer("s1.flv");
  Recorder recorder(&player);
  int framesSeen = 0;
  player.setVideoFrameHandler([&] { ++framesSeen; });
  player.prepareToPlay();
  EXPECT_FALSE(player.isPreparedToPlay()) << "opening never waits on the caller's thread";

  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackEnded));
  EXPECT_TRUE(player.isPreparedToPlay());
  EXPECT_EQ(player.naturalWidth(), 320);
  EXPECT_EQ(player.naturalHeight(), 240);
  EXPECT_EQ(recorder.count(media::MediaPlayerIsPreparedToPlayDidChangeNotification), 1);
  EXPECT_EQ(recorder.count(media::MediaPlayerFirstVideoFrameRenderedNotification), 1);
  ASSERT_FALSE(recorder.loadStates.empty());
  EXPECT_EQ(recorder.loadStates.front(), media::kMediaLoadStatePlayable);
  EXPECT_TRUE(std::count(recorder.loadStates.begin(), recorder.loadStates.end(),
                         media::kMediaLoadStatePlayable | media::kMediaLoadStatePlaythroughOK));
  // Playing after the opening, stopped at the end; the finish comes last.
  EXPECT_EQ(recorder.names.back(), media::MediaPlayerPlaybackDidFinishNotification);
  EXPECT_EQ(player.playbackState(), media::MediaPlaybackState::Stopped);
  EXPECT_GE(recorder.count(media::MediaPlayerPlaybackStateDidChangeNotification), 2);

  EXPECT_EQ(player.numberOfBytesReceived(), std::int64_t(clip_.size()));
  EXPECT_GE(framesSeen, 1);
  auto frame = player.currentVideoFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->rgba.size(), std::size_t(320 * 240 * 4));
  EXPECT_GT(frame->ptsSeconds, 2.5) << "the last picture of the 3 s clip is on screen";
  // The test picture is colourful: not one flat colour.
  EXPECT_NE(std::vector<std::uint8_t>(frame->rgba.begin(), frame->rgba.begin() + 4),
            std::vector<std::uint8_t>(frame->rgba.begin() + 4 * 160 * 120, frame->rgba.begin() + 4 * 160 * 120 + 4));
}

TEST_F(FFmpegMediaPlayerTest, CatchesUpWhenTheWholeStreamArrivesAtOnce) {
  // 3 s arriving in one burst is 3 s behind live: the player skips ahead instead of
  // playing it all at its pace.
  bodies_["burst.flv"] = clip_;
  auto& player = makePlayer("burst.flv");
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  EXPECT_GT(player.framesDropped(), 0);
  EXPECT_LT(player.framesShown(), 75);
}

TEST_F(FFmpegMediaPlayerTest, ALiveStreamJoinedBehindCatchesUpToItsLiveEdge) {
  // A viewer starts 0.6 s behind live (the relay's pictures since the last key frame) and
  // the stream then comes at its pace: played as it comes, the viewer would stay 0.6 s
  // behind for good. The player skips ahead instead, without a stall.
  bodies_["behind-clip.flv"] = clip_;
  auto& player = makePlayer("behind-clip.flv");
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackEnded));
  EXPECT_GT(player.framesDropped(), 0) << "pictures skipped to get back to live";
  EXPECT_EQ(std::count(recorder.loadStates.begin(), recorder.loadStates.end(), media::kMediaLoadStateStalled), 0);
}

TEST_F(FFmpegMediaPlayerTest, PicturesGoOnAndTheEndComesWhenTheSoundStopsFirst) {
  ASSERT_FALSE(shortSound_.empty());
  bodies_["short-sound.flv"] = shortSound_;
  bodies_["paced-short-sound.flv"] = shortSound_;
  // Whole at once (the end of the stream is read early), and as a live stream whose sound
  // stops after a second while its pictures go on.
  // The paced stream runs a little ahead of its pace (about half a second of this small
  // clip), and a busy machine may hold the pacing server back and then send a burst: a live
  // player skips such lateness. Here every picture is to be seen, so the player never
  // catches up.
  media::MediaPlayerOptions patient;
  patient.maxLatencySeconds = 60;
  patient.targetLatencySeconds = 30;
  for (const char* name : {"short-sound.flv", "paced-short-sound.flv"}) {
    SCOPED_TRACE(name);
    auto& player = makePlayer(name, patient);
    Recorder recorder(&player);
    player.prepareToPlay();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s)) << "the end comes";
    EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackEnded));
    auto frame = player.currentVideoFrame();
    ASSERT_TRUE(frame);
    EXPECT_GT(frame->ptsSeconds, 2.5) << "the pictures after the sound are shown";
    if (std::string(name).rfind("paced-", 0) == 0) {
      EXPECT_EQ(std::count(recorder.loadStates.begin(), recorder.loadStates.end(), media::kMediaLoadStateStalled), 0)
          << "pictures that keep coming are no stall";
      EXPECT_GT(player.framesShown(), 50) << "the two silent seconds play at their pace";
    }
  }
}

TEST_F(FFmpegMediaPlayerTest, BadStreamsFinishWithTheRightReasonAndNeverCrash) {
  std::string corrupt = clip_;
  for (std::size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 4096; i += 7) corrupt[i] = char(corrupt[i] ^ 0x5a);
  bodies_["corrupt.flv"] = corrupt;
  bodies_["cut.flv"] = clip_;
  bodies_["garbage.flv"] = std::string(64 * 1024, '\x17');
  struct Row {
    std::string name;
    int reason;
    bool firstFrame;
  };
  const std::vector<Row> rows = {
      {"missing.flv", int(media::MediaFinishReason::PlaybackError), false},  // 404
      {"garbage.flv", int(media::MediaFinishReason::PlaybackError), false},
      // The server stops mid-stream without the chunked body's last chunk: a broken stream,
      // not its end (the end is the last chunk, as the clip played to its end shows).
      {"cut.flv", int(media::MediaFinishReason::PlaybackError), true},
      {"corrupt.flv", int(media::MediaFinishReason::PlaybackEnded), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto& player = makePlayer(row.name);
    Recorder recorder(&player);
    player.prepareToPlay();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
    EXPECT_EQ(recorder.reason, row.reason);
    EXPECT_EQ(recorder.count(media::MediaPlayerFirstVideoFrameRenderedNotification), row.firstFrame ? 1 : 0);
    EXPECT_EQ(player.playbackState(), media::MediaPlaybackState::Stopped);
  }
}

TEST_F(FFmpegMediaPlayerTest, ShutdownStopsAtOnceAndNothingIsPostedAfterIt) {
  bodies_["s2.flv"] = clip_;
  auto& player = makePlayer("s2.flv");
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil(
      [&] { return recorder.count(media::MediaPlayerFirstVideoFrameRenderedNotification) == 1; }, 20s));
  const std::size_t before = recorder.names.size();
  player.shutdown();
  player.shutdown();
  EXPECT_TRUE(player.isShutdown());
  EXPECT_EQ(player.playbackState(), media::MediaPlaybackState::Stopped);
  EXPECT_TRUE(kwltest::pumpUntil([] { return FFmpegMediaPlayer::runningEngines() == 0; }, 20s));
  kwltest::drainMainQueue();
  EXPECT_EQ(recorder.names.size(), before);
  EXPECT_GT(player.numberOfBytesReceived(), 0) << "the count survives the shutdown for the statistics";
}

TEST_F(FFmpegMediaPlayerTest, PausedPlayerHoldsItsPictureUntilPlay) {
  bodies_["s3.flv"] = clip_;
  auto& player = makePlayer("s3.flv");
  player.setShouldAutoplay(false);
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return player.isPreparedToPlay(); }, 20s));
  EXPECT_EQ(player.playbackState(), media::MediaPlaybackState::Paused);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return player.framesShown() >= 1; }, 20s));
  // While paused nothing further is shown however long the stream is buffered.
  ASSERT_TRUE(kwltest::pumpUntil([&] { return player.numberOfBytesReceived() == std::int64_t(clip_.size()); }, 20s));
  EXPECT_EQ(player.framesShown(), 1);
  EXPECT_FALSE(recorder.finished());
  player.play();
  EXPECT_EQ(player.playbackState(), media::MediaPlaybackState::Playing);
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  EXPECT_GT(player.framesShown(), 1);
}

TEST_F(FFmpegMediaPlayerTest, PicturesLeaveTheVideoThreadAtTheViewsSizeAndAlreadyPrepared) {
  // A 320 x 240 stream shown in a 160 x 160 pixel view (aspect fit): the main thread gets
  // 160 x 120 pictures that the preparer has already turned into the view's form, off the
  // main thread.
  bodies_["s4.flv"] = clip_;
  auto& player = makePlayer("s4.flv");
  player.setVideoOutputPixelSize(160, 160);
  std::atomic<int> prepared{0}, onMain{0};
  player.setVideoFramePreparer([&](const media::VideoFrame& frame) -> std::shared_ptr<const void> {
    ++prepared;
    if (foundation::RunLoop::isMainThread()) ++onMain;
    return std::make_shared<const std::pair<int, int>>(frame.width, frame.height);
  });
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  auto frame = player.currentVideoFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 160);
  EXPECT_EQ(frame->height, 120);
  EXPECT_EQ(frame->rgba.size(), std::size_t(160 * 120 * 4));
  auto made = std::static_pointer_cast<const std::pair<int, int>>(frame->prepared);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, std::make_pair(160, 120)) << "prepared from this very picture";
  EXPECT_GE(prepared.load(), int(player.framesShown()));
  EXPECT_EQ(onMain.load(), 0);
}

TEST_F(FFmpegMediaPlayerTest, PicturesAreWrittenStraightIntoTheViewersMemoryInCairosOrder) {
  // With a frame writer the picture is converted and scaled once, on the video thread,
  // into the memory the writer hands out (32-bit native ARGB words, opaque), and the
  // writer's owner comes with the frame; nothing is left in the RGBA rows.
  bodies_["s6.flv"] = clip_;
  auto& player = makePlayer("s6.flv");
  player.setVideoOutputPixelSize(160, 160);
  struct Memory {
    std::vector<std::uint32_t> words = std::vector<std::uint32_t>(160 * 120);
  };
  auto memory = std::make_shared<Memory>();
  std::atomic<int> calls{0}, onMain{0}, wrongSize{0};
  player.setVideoFrameWriter([&, memory](int width, int height) {
    ++calls;
    if (foundation::RunLoop::isMainThread()) ++onMain;
    if (width != 160 || height != 120) ++wrongSize;
    return media::VideoFrameBuffer{reinterpret_cast<std::uint8_t*>(memory->words.data()), 160 * 4, memory};
  });
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  auto frame = player.currentVideoFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 160);
  EXPECT_EQ(frame->height, 120);
  EXPECT_TRUE(frame->rgba.empty());
  EXPECT_EQ(frame->prepared, memory);
  EXPECT_GE(calls.load(), int(player.framesShown()));
  EXPECT_EQ(onMain.load(), 0);
  EXPECT_EQ(wrongSize.load(), 0);
  std::set<std::uint32_t> colours;
  for (std::uint32_t w : memory->words) {
    EXPECT_EQ(w >> 24, 0xFFu) << "opaque";
    colours.insert(w & 0xF0F0F0);
    if (w >> 24 != 0xFF) break;
  }
  EXPECT_GT(colours.size(), 4u) << "the test picture, not one flat colour";
  EXPECT_NE(frame->readTime, std::chrono::steady_clock::time_point{});
  EXPECT_GE(frame->decodedTime, frame->readTime) << "read, then decoded";
}

TEST_F(FFmpegMediaPlayerTest, FirstPictureIsTheStreamsFirstKeyFrame) {
  // A live relay starts a viewer at a key frame, and the next one is a group of pictures
  // (here 1 s) away: the packets read while the opening looks at the streams must be played,
  // not thrown away, or the first picture waits for the next key frame.
  bodies_["s5.flv"] = clip_;
  auto& player = makePlayer("s5.flv");
  std::mutex mutex;
  std::vector<double> shownPts;
  player.setVideoFramePreparer([&](const media::VideoFrame& frame) -> std::shared_ptr<const void> {
    std::lock_guard lock(mutex);
    shownPts.push_back(frame.ptsSeconds);
    return nullptr;
  });
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  std::lock_guard lock(mutex);
  ASSERT_FALSE(shownPts.empty());
  EXPECT_LT(shownPts.front(), 0.1);
  const auto times = player.openingTimes();
  EXPECT_GE(times.opened, 0);
  EXPECT_GE(times.streamsFound, times.opened);
  EXPECT_GE(times.firstPicture, times.streamsFound);
}

TEST_F(FFmpegMediaPlayerTest, AStreamBeyondTheBoundsIsRefusedBeforeAnyDecoderAllocatesForIt) {
  // The clip with its SPS claiming 8208x8208 and 16 reference pictures (the slices stay
  // small): a decoder that believed it would take gigabytes. At the start, and as a change of
  // configuration a second into a stream that plays.
  const kwltest::Bytes clip = bytesOf(clip_);
  const kwltest::Bytes big = kwltest::rewriteSequenceHeaders(clip, [](kwltest::SpsSpec& s) {
    s.widthMbsMinus1 = s.heightMapUnitsMinus1 = 8208 / 16 - 1;
    s.refs = 16;
  });
  ASSERT_FALSE(big.empty()) << "the encoder's SPS could not be rewritten";
  bodies_["big.flv"] = stringOf(big);
  bodies_["big-later.flv"] = stringOf(kwltest::insertTag(clip, 9, 1000, firstSequenceHeader(big)));
  // Sound other than AAC: a Nellymoser stream of 16 MB packets took 3 GB in the decoder and
  // the resampler.
  kwltest::Bytes nellymoser = kwltest::flvHeader(4);
  for (std::uint32_t t = 0; t < 50; ++t) kwltest::appendTag(nellymoser, 8, t * 64, kwltest::Bytes(1024, 0x52));
  bodies_["nellymoser.flv"] = stringOf(nellymoser);
  struct Row {
    const char* name;
    int firstFrames;
    const char* refusal;
  };
  for (const Row& row : {Row{"big.flv", 0, "8208x8208"}, Row{"big-later.flv", 1, "8208x8208"},
                         Row{"nellymoser.flv", 0, "not AAC"}}) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(resetPeakMemory());
    const double before = statusMB("VmRSS");
    auto& player = makePlayer(row.name);
    Recorder recorder(&player);
    player.prepareToPlay();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
    const double peak = statusMB("VmHWM");
    EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackError));
    EXPECT_NE(recorder.refusal.find(row.refusal), std::string::npos) << recorder.refusal;
    EXPECT_EQ(recorder.count(media::MediaPlayerFirstVideoFrameRenderedNotification), row.firstFrames);
    EXPECT_LT(peak - before, 300) << "MB of peak memory over the " << before << " MB in use before";
  }
  // Within the bounds, the same clip plays to its end (every other test here plays it too).
  auto& player = makePlayer("within.flv");
  bodies_["within.flv"] = clip_;
  Recorder recorder(&player);
  player.prepareToPlay();
  ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
  EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackEnded));
  EXPECT_EQ(recorder.refusal, "");
}

namespace {

struct GuardedMemoryReader {
  std::string bytes;
  std::size_t at = 0;
  static int read(void* opaque, std::uint8_t* buffer, int size) {
    auto* m = static_cast<GuardedMemoryReader*>(opaque);
    const std::size_t n = std::min(std::size_t(size), m->bytes.size() - m->at);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buffer, m->bytes.data() + m->at, n);
    m->at += n;
    return int(n);
  }
};

int noInterrupt(void*) { return 0; }

}  // namespace

TEST_F(FFmpegMediaPlayerTest, AnOverLargeScriptTagNeverReachesTheDemuxerAndTheStreamPlays) {
  // The demuxer stores each onMetaData entry with a look at every one stored before it: 1 MB
  // of them (60,000) held the first picture for seconds. The guard in front of it drops the
  // tag; the stream's own metadata before and the pictures after it come through.
  const kwltest::Bytes clip = bytesOf(clip_);
  struct Row {
    const char* name;
    int entries;
    bool stored;
  };
  for (const Row& row : {Row{"script-1mb.flv", 60000, false}, Row{"script-65.flv", 65, false},
                         Row{"script-64.flv", 64, true}}) {
    SCOPED_TRACE(row.name);
    const std::string stream = stringOf(kwltest::insertTag(clip, 18, 0, kwltest::metadataTag(row.entries)));
    GuardedMemoryReader reader{stream};
    constexpr int kBuffer = 4096;
    AVIOContext* memory = avio_alloc_context(static_cast<std::uint8_t*>(av_malloc(kBuffer)), kBuffer, 0, &reader,
                                             &GuardedMemoryReader::read, nullptr, nullptr);
    ASSERT_TRUE(memory);
    memory->seekable = 0;
    {
      media::GuardedPlayerInput guarded(memory);
      media::MediaPlayerOptions options;
      AVFormatContext* fmt = media::openPlayerInput("", options, guarded.context(), &noInterrupt, nullptr);
      ASSERT_TRUE(fmt);
      EXPECT_EQ(guarded.refusal(), "");
      EXPECT_LE(av_dict_count(fmt->metadata), 64 + 32) << "the demuxer's metadata stays small";
      EXPECT_EQ(av_dict_get(fmt->metadata, "k63", nullptr, 0) != nullptr, row.stored);
      const int video = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      ASSERT_GE(video, 0);
      EXPECT_EQ(fmt->streams[video]->codecpar->width, 320);
      avformat_close_input(&fmt);
    }
    av_freep(&memory->buffer);
    avio_context_free(&memory);

    bodies_[row.name] = stream;
    auto& player = makePlayer(row.name);
    Recorder recorder(&player);
    player.prepareToPlay();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
    EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackEnded));
    EXPECT_EQ(recorder.count(media::MediaPlayerFirstVideoFrameRenderedNotification), 1);
  }
}

// The clip with one tag of `type` (the first at or after `atMs`) copied in again stamped `stampMs`.
kwltest::Bytes withStrayStamp(const kwltest::Bytes& flv, std::uint8_t type, std::uint32_t atMs, std::uint32_t stampMs) {
  std::size_t at = 13;
  while (at + 15 <= flv.size()) {
    const std::uint32_t size = kwltest::be24(&flv[at + 1]);
    const std::uint32_t time = kwltest::be24(&flv[at + 4]) | std::uint32_t(flv[at + 7]) << 24;
    if (flv[at] == type && time >= atMs && size > 5 && flv[at + 12] == 1) {
      const kwltest::Bytes payload(flv.begin() + std::ptrdiff_t(at + 11), flv.begin() + std::ptrdiff_t(at + 11 + size));
      kwltest::Bytes out(flv.begin(), flv.begin() + std::ptrdiff_t(at + 15 + size));
      kwltest::appendTag(out, type, stampMs, payload);
      out.insert(out.end(), flv.begin() + std::ptrdiff_t(at + 15 + size), flv.end());
      return out;
    }
    at += 15 + size;
  }
  return {};
}

TEST_F(FFmpegMediaPlayerTest, AFieldCodedStreamIsRefusedBeforeItsSeiCanPileUpInTheDecoder) {
  // The first field of a picture coded as two, then packets of SEI alone: the decoder keeps
  // every SEI message of the packets in between while it waits for the second field, so the
  // stream grew the player by what it sent (400 MB of SEI held 407 MB). The same packets
  // after a picture coded as a frame are let go packet by packet, and that stream plays. An
  // SPS that says frames as read here but fields as the decoder reads it when its syntax
  // breaks (emulation prevention bytes left in) is refused as well.
  // Read from files: a served body would be copied into this process while it is measured.
  kwltest::SpsSpec shape;
  shape.profile = 77;
  shape.refs = 1;
  shape.widthMbsMinus1 = shape.heightMapUnitsMinus1 = 0;
  const kwltest::Bytes sei = kwltest::avcPicture({kwltest::makeUnregisteredSei(1 << 20)}, false);
  constexpr int kSeiPackets = 96;
  struct Row {
    const char* name;
    bool fields;
    bool readWithEmulationPrevention;  // fields only as the decoder reads the SPS the second time
    int reason;
    const char* refusal;
  };
  for (const Row& row : {Row{"fields.flv", true, false, int(media::MediaFinishReason::PlaybackError), "field coding"},
                         Row{"fields-read-twice.flv", true, true, int(media::MediaFinishReason::PlaybackError),
                             "field coding"},
                         Row{"frames.flv", false, false, int(media::MediaFinishReason::PlaybackEnded), ""}}) {
    SCOPED_TRACE(row.name);
    shape.frameMbsOnly = !row.fields;
    const kwltest::Bytes sps =
        row.readWithEmulationPrevention ? kwltest::kSpsFieldsWithEmulationPrevention : kwltest::makeSps(shape);
    kwltest::Bytes flv = kwltest::flvHeader(1);
    kwltest::appendTag(flv, 9, 0, kwltest::avcSequenceHeader(kwltest::makeAvcC({sps})));
    kwltest::appendTag(flv, 9, 0,
                       kwltest::avcPicture({kwltest::makeIdrPcmSlice(1, row.fields, row.readWithEmulationPrevention)}));
    for (std::uint32_t i = 1; i <= kSeiPackets; ++i) kwltest::appendTag(flv, 9, i * 40, sei);
    const std::string path = (folder_ / row.name).string();
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(flv.data()), std::streamsize(flv.size()));
    }
    flv = {};
    ASSERT_TRUE(resetPeakMemory());
    const double before = statusMB("VmRSS");
    media::MediaPlayerOptions options;
    options.audioOutput = media::MediaAudioOutputKind::Null;
    players_.push_back(std::make_unique<FFmpegMediaPlayer>(path, options));
    FFmpegMediaPlayer& player = *players_.back();
    player.setShouldAutoplay(true);
    Recorder recorder(&player);
    player.prepareToPlay();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 60s));
    const double peak = statusMB("VmHWM");
    EXPECT_EQ(recorder.reason, row.reason);
    EXPECT_NE(recorder.refusal.find(row.refusal), std::string::npos) << recorder.refusal;
    if (row.fields) {
      EXPECT_LT(peak - before, 48) << "MB of peak memory over the " << before << " MB in use before";
    }
  }
}

TEST_F(FFmpegMediaPlayerTest, AStrayTimeStampDoesNotStopTheStream) {
  // A broadcaster's packet stamped hours ahead (or far back) among ordinary ones: the
  // pictures after it still play to the end.
  const kwltest::Bytes clip = bytesOf(clip_);
  struct Row {
    const char* name;
    std::uint8_t type;
    std::uint32_t stampMs;
  };
  for (const Row& row : {Row{"video-ahead.flv", 9, 3600u * 1000}, Row{"audio-ahead.flv", 8, 3600u * 1000},
                         Row{"video-far.flv", 9, 0x7fffffffu}, Row{"audio-back.flv", 8, 0}}) {
    SCOPED_TRACE(row.name);
    const kwltest::Bytes stream = withStrayStamp(clip, row.type, 1000, row.stampMs);
    ASSERT_FALSE(stream.empty());
    bodies_[std::string("paced-") + row.name] = stringOf(stream);
    auto& player = makePlayer(std::string("paced-") + row.name);
    Recorder recorder(&player);
    player.prepareToPlay();
    ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 20s));
    EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackEnded));
    EXPECT_GE(player.framesShown() + player.framesDropped(), 60) << "the clip's pictures after the stray one";
  }
}

// ffmpeg publishing a file to an RTMP URL over and over, at its own pace, until destroyed.
class LoopingPublisher {
 public:
  LoopingPublisher(const std::string& file, const std::string& url) {
    const std::string command = "exec ffmpeg -nostdin -v error -re -stream_loop -1 -i '" + file +
                                "' -c copy -f flv '" + url + "' 2>/dev/null";
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  ~LoopingPublisher() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST_F(FFmpegMediaPlayerTest, ABigSpsPublishedIntoNginxRtmpIsRefusedByThePlayerThatReadsIt) {
  // The player on the ingest's own RTMP output: nginx-rtmp passes the broadcaster's AVC
  // configuration as it comes, and hands a new viewer the one it keeps.
  if (!kwltest::RtmpServer::available()) KWL_SKIP_WITHOUT_PEER("nginx with the RTMP module");
  const kwltest::Bytes big = kwltest::rewriteSequenceHeaders(bytesOf(clip_), [](kwltest::SpsSpec& s) {
    s.widthMbsMinus1 = s.heightMapUnitsMinus1 = 8208 / 16 - 1;
    s.refs = 16;
  });
  ASSERT_FALSE(big.empty());
  const std::string bigPath = (folder_ / "big-rtmp.flv").string();
  std::ofstream(bigPath, std::ios::binary).write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
  kwltest::RtmpServer rtmp;
  ASSERT_TRUE(rtmp.start()) << rtmp.errorLog();
  struct Row {
    std::string file;
    bool refused;
  };
  for (const Row& row : {Row{bigPath, true}, Row{(folder_ / "clip.flv").string(), false}}) {
    SCOPED_TRACE(row.file);
    const std::string stream = row.refused ? "big" : "good";
    LoopingPublisher publisher(row.file, rtmp.url(stream));
    ASSERT_TRUE(publisher.started());
    ASSERT_TRUE(resetPeakMemory());
    const double before = statusMB("VmRSS");
    media::MediaPlayerOptions options;
    options.audioOutput = media::MediaAudioOutputKind::Null;
    players_.push_back(std::make_unique<FFmpegMediaPlayer>(rtmp.url(stream), options));
    auto& player = *players_.back();
    player.setShouldAutoplay(true);
    Recorder recorder(&player);
    player.prepareToPlay();
    if (row.refused) {
      // A player that comes before the publisher waits for it on the ingest. Wide bounds: the
      // publisher, nginx and the player share two busy cores in CI.
      ASSERT_TRUE(kwltest::pumpUntil([&] { return recorder.finished(); }, 90s));
      EXPECT_EQ(recorder.reason, int(media::MediaFinishReason::PlaybackError));
      EXPECT_NE(recorder.refusal.find("8208x8208"), std::string::npos) << recorder.refusal;
      EXPECT_EQ(recorder.count(media::MediaPlayerFirstVideoFrameRenderedNotification), 0);
      EXPECT_LT(statusMB("VmHWM") - before, 300) << "MB of peak memory";
    } else {
      ASSERT_TRUE(kwltest::pumpUntil(
          [&] { return recorder.count(media::MediaPlayerFirstVideoFrameRenderedNotification) == 1; }, 90s));
      EXPECT_EQ(recorder.refusal, "");
    }
    player.shutdown();
  }
}


TEST(VideoOutputSize, ScalesDownToWhatTheViewDrawsAndNeverUp) {
  using media::MediaScalingMode;
  struct Row {
    int sw, sh, bw, bh;
    MediaScalingMode mode;
    int w, h;
  };
  const std::vector<Row> rows = {
      {1280, 720, 750, 1334, MediaScalingMode::AspectFit, 750, 422},    // portrait phone, letterboxed
      {1280, 720, 750, 1334, MediaScalingMode::AspectFill, 1280, 720},  // covering would need scaling up
      {1280, 720, 640, 640, MediaScalingMode::AspectFill, 1138, 640},
      {1280, 720, 1334, 750, MediaScalingMode::AspectFit, 1280, 720},  // a larger view: the picture's own size
      {1280, 720, 640, 480, MediaScalingMode::Fill, 640, 480},
      {1280, 720, 640, 480, MediaScalingMode::None, 1280, 720},
      {1280, 720, 0, 0, MediaScalingMode::AspectFit, 1280, 720},  // no view size yet
      {1280, 720, 1, 1000, MediaScalingMode::AspectFit, 1, 1},     // never an empty picture
      {0, 720, 750, 1334, MediaScalingMode::AspectFit, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.sw) + "x" + std::to_string(r.sh) + " in " + std::to_string(r.bw) + "x" +
                 std::to_string(r.bh) + " mode " + std::to_string(int(r.mode)));
    EXPECT_EQ(media::videoOutputSize(r.sw, r.sh, r.bw, r.bh, r.mode), std::make_pair(r.w, r.h));
  }
}

}  // namespace
