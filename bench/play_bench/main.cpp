// play_bench: what watching a live stream costs our media player against ffprobe and ffmpeg
// opening and decoding the same HTTP-FLV URL of the live service's relay on loopback.
//
// Set-up: the live service (nginx ingest and the HTTP-FLV relay) runs in a child process,
// so its work is not counted as ours. Two live 1280x720 broadcasts at 30 fps go through it:
//   "ffa": ffmpeg publishing a test picture and a tone (libx264 veryfast zerolatency,
//          2.5 Mbit/s, a key frame every 2 s, AAC);
//   "cam": the project's own publisher in this process (synthetic camera, whose frame
//          counter is drawn in the picture, our H.264 and AAC encoders, librtmp).
// Measured, rounds alternating which side goes first:
//   time to first frame  ours: prepareToPlay to the first-frame notification on the main
//                        queue; ffprobe: spawn to exit of
//                        `ffprobe -show_frames -read_intervals %+#1` on the same URL.
//                        Goals: <= 1.0x ffprobe and <= 400 ms. Each round also prints
//                        the player's stamps of its opening stages (header read, streams
//                        found, first video packet, first picture).
//   glass to glass       on "cam": the counter of each picture the player shows, read
//                        back, against when the camera drew it. Goal: median <= 300 ms.
//                        Where the time goes, per picture, by the stages it passed:
//                        capture (the camera drew it), encoded (the encoder gave it out),
//                        written (its RTMP write returned), nginx out (a second subscriber
//                        of nginx got its tag: what the relay reads), relay out (a second
//                        viewer of the relay got its tag), read (the player read its
//                        packet), decoded, shown (the main queue had it). Stages after the
//                        camera are matched by the video tag's time stamp.
//   swipe block          the longest main-queue turn while the player (with its view)
//                        runs on "ffa", is shut down and a new one opens "cam" to its first
//                        picture. Goal: <= 16 ms.
//   CPU per second       ours: CPU of the player's threads plus the main thread (turning
//                        pictures into view images) over `seconds` of playback of "ffa";
//                        ffmpeg: `ffmpeg -i URL -t seconds -f null -` from wait4.
// Sound goes to the null sink (decoded and clocked, not played).
//
// Usage: play_bench [rounds=5] [seconds=10]     Run from a build without sanitizers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "bench/support/BenchReport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "player/KWLMediaPlayerView.h"
#include "server/http/HttpFront.h"
#include "server/live/LiveService.h"
#include "tests/server/live/ProjectPublisher.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kCredential = "bench-key";
constexpr int kWidth = 1280, kHeight = 720, kFps = 30, kBitRate = 2500000;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void waitForParent() {
  char c;
  while (read(STDIN_FILENO, &c, 1) > 0) {
  }
}

// ---- the serving child ----
int serve(const std::string& dir) {
  kwlserver::HttpFront front;
  const int port = front.bind("127.0.0.1", 0);
  LiveServiceOptions options;
  options.dataDir = dir;
  options.publicHttpOrigin = "http://127.0.0.1:" + std::to_string(port);
  options.log = [](const std::string&) {};
  LiveService live(
      options, [](const std::string&, const std::string& key) { return key == kCredential; }, {});
  live.mount(front);
  std::string error;
  if (!front.start() || !live.start(&error)) {
    std::fprintf(stderr, "live service did not start: %s\n", error.c_str());
    front.stop();
    return 1;
  }
  std::printf("%d %s\n", port, live.pushUrl("ffa", kCredential).c_str());
  std::fflush(stdout);
  waitForParent();
  live.stop();
  front.stop();
  return 0;
}

struct Child {
  pid_t pid = -1;
  int in = -1;   // its standard input (closing it ends a child of ours)
  int out = -1;  // its standard output
};

Child spawnChild(const std::vector<std::string>& argv, bool pipes) {
  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes) {
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0) std::abort();
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, inPipe[1]);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Child c;
  if (posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    close(inPipe[0]);
    close(outPipe[1]);
    c.in = inPipe[1];
    c.out = outPipe[0];
  }
  return c;
}

// Runs a command to its end: wall milliseconds and CPU seconds (user + system).
std::pair<double, double> runTimed(const std::vector<std::string>& argv) {
  const auto t0 = Clock::now();
  Child c = spawnChild(argv, false);
  int status = 0;
  rusage usage{};
  wait4(c.pid, &status, 0, &usage);
  const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return {msSince(t0), cpu};
}

// CPU seconds of this process's threads whose name starts with `prefix`.
double threadsCpu(const std::string& prefix) {
  double total = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (text.compare(open + 1, prefix.size(), prefix) != 0) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field) fields.push_back(field);
    if (fields.size() > 12) total += double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(ticks);
  }
  return total;
}

double mainThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Pumps the main queue until `done`, for at most `limitMs`; the longest turn in `longestMs`
// (wall time, which on a loaded machine includes time the thread waited for a core) and in
// `longestCpuMs` (the main thread's own CPU time).
double longestCpuMs = 0;
bool pump(const std::function<bool()>& done, double limitMs, double* longestMs = nullptr) {
  const auto t0 = Clock::now();
  while (!done()) {
    if (msSince(t0) > limitMs) return false;
    const auto turn = Clock::now();
    const double cpu0 = mainThreadCpu();
    const bool ran = foundation::RunLoop::main().runOnce(std::chrono::milliseconds(1));
    if (ran && longestMs) {
      *longestMs = std::max(*longestMs, msSince(turn));
      longestCpuMs = std::max(longestCpuMs, (mainThreadCpu() - cpu0) * 1000);
    }
  }
  return true;
}

struct Viewer {
  std::shared_ptr<media::FFmpegMediaPlayer> player;
  std::shared_ptr<KWLMediaPlayerView> view;
  std::vector<foundation::Observer> observers;
  bool firstFrame = false;
  std::function<void()> onFrame;

  explicit Viewer(const std::string& url, bool withView) {
    media::MediaPlayerOptions options;
    options.audioOutput = media::MediaAudioOutputKind::Null;
    player = std::make_shared<media::FFmpegMediaPlayer>(url, options);
    player->setShouldAutoplay(true);
    if (withView) {
      view = std::make_shared<KWLMediaPlayerView>(player);
      view->setFrame({0, 0, 375, 667});
    }
    observers.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
        media::MediaPlayerFirstVideoFrameRenderedNotification, player.get(),
        [this](const foundation::Notification&) { firstFrame = true; }));
    player->setVideoFrameHandler([this] {
      if (view) view->refresh();
      if (onFrame) onFrame();
    });
  }
  ~Viewer() { player->shutdown(); }
};

// A second subscriber of a stream: stamps when each video tag (by its time stamp in ms)
// arrived, on a thread of its own, until destroyed.
class TagTap {
 public:
  explicit TagTap(std::string url) : url_(std::move(url)) {
    thread_ = std::thread([this] { run(); });
  }
  ~TagTap() {
    stop_ = true;
    thread_.join();
  }
  std::optional<Clock::time_point> arrival(std::int64_t ms) const {
    std::lock_guard lock(mutex_);
    const auto it = arrivals_.find(ms);
    if (it == arrivals_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::int64_t> stamps() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> all;
    for (const auto& entry : arrivals_) all.push_back(entry.first);
    return all;
  }

 private:
  static int interrupt(void* opaque) { return static_cast<TagTap*>(opaque)->stop_.load() ? 1 : 0; }
  void run() {
    while (!stop_) {
      AVFormatContext* fmt = avformat_alloc_context();
      fmt->interrupt_callback = {&TagTap::interrupt, this};
      AVDictionary* opts = nullptr;
      av_dict_set(&opts, "probesize", "32768", 0);
      av_dict_set(&opts, "analyzeduration", "0", 0);
      av_dict_set(&opts, "fflags", "nobuffer", 0);
      if (avformat_open_input(&fmt, url_.c_str(), nullptr, &opts) < 0) {
        av_dict_free(&opts);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      av_dict_free(&opts);
      AVPacket* packet = av_packet_alloc();
      while (!stop_ && av_read_frame(fmt, packet) >= 0) {
        const auto now = Clock::now();
        const AVStream* st = fmt->streams[packet->stream_index];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE) {
          const auto ms = av_rescale_q(packet->pts, st->time_base, AVRational{1, 1000});
          std::lock_guard lock(mutex_);
          arrivals_.emplace(ms, now);
          if (arrivals_.size() > 3000) arrivals_.erase(arrivals_.begin());
        }
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
      avformat_close_input(&fmt);
    }
  }

  const std::string url_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::int64_t, Clock::time_point> arrivals_;
  std::thread thread_;
};

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// nginx gives each subscriber time stamps counted from its subscription, so each
// subscriber's differ from the publisher's by a constant. Found from the pattern of the
// frames' spacing (the encoder's output times jitter by a millisecond or two): the offset
// under which most of `seen` are among `sent`; none when under two thirds match.
std::optional<std::int64_t> stampOffset(const std::vector<std::int64_t>& seen, const std::set<std::int64_t>& sent) {
  if (seen.size() < 10 || sent.empty()) return std::nullopt;
  std::map<std::int64_t, int> votes;
  for (std::size_t i = 0; i < std::min<std::size_t>(seen.size(), 8); ++i) {
    for (std::int64_t s : sent) ++votes[seen[seen.size() / 2 + i - 4] - s];
  }
  std::int64_t best = 0;
  std::size_t bestMatches = 0;
  for (const auto& [offset, count] : votes) {
    if (count < 4) continue;
    std::size_t matches = 0;
    for (std::int64_t ms : seen) matches += sent.count(ms - offset);
    if (matches > bestMatches) {
      bestMatches = matches;
      best = offset;
    }
  }
  if (bestMatches * 3 < seen.size() * 2) return std::nullopt;
  return best;
}

// Where the opening spent its time (the player's own stage stamps) in the latest run.
media::FFmpegMediaPlayer::OpeningTimes lastOpening;

double ourFirstFrameMs(const std::string& url) {
  Viewer v(url, false);
  const auto t0 = Clock::now();
  v.player->prepareToPlay();
  if (!pump([&] { return v.firstFrame; }, 10000)) return -1;
  const double ms = msSince(t0);
  lastOpening = v.player->openingTimes();
  return ms;
}

double ffprobeFirstFrameMs(const std::string& url) {
  return runTimed({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames", "-read_intervals", "%+#1", url})
      .first;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return serve(argv[2]);
  signal(SIGPIPE, SIG_IGN);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 10;
  std::printf("play_bench: %d rounds, %d s of playback, %dx%d at %d fps\n%s\n", rounds, seconds, kWidth, kHeight, kFps,
              bench::machineLine().c_str());
  foundation::RunLoop::main();

  const std::string dir = std::filesystem::temp_directory_path() / ("play-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Child server = spawnChild({"/proc/self/exe", "--serve", dir}, true);
  char line[1024] = {};
  FILE* serverOut = fdopen(server.out, "r");
  if (!serverOut || !std::fgets(line, sizeof line, serverOut)) {
    std::fprintf(stderr, "the live service did not start\n");
    return 1;
  }
  int port = 0;
  char pushBuffer[900] = {};
  std::sscanf(line, "%d %899s", &port, pushBuffer);
  const std::string pushFfa = pushBuffer;
  std::string pushCam = pushFfa;
  pushCam.replace(pushCam.find("/ffa?"), 5, "/cam?");
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  const std::string urlFfa = origin + "/live/ffa.flv", urlCam = origin + "/live/cam.flv";

  const int publishSeconds = 120 + rounds * (seconds + 20);
  Child ffmpeg = spawnChild(
      {"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
       "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
       std::to_string(publishSeconds), "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-g", "60",
       "-bf", "0", "-b:v", "2500k", "-maxrate", "2500k", "-bufsize", "2500k", "-pix_fmt", "yuv420p", "-c:a", "aac",
       "-b:a", "64k", "-f", "flv", pushFfa},
      false);
  kwltest::ProjectPublisher camera;
  camera.start(pushCam, kWidth, kHeight, kFps, kBitRate);
  // Both live: a viewer gets a picture from each.
  for (const auto& url : {urlFfa, urlCam}) {
    bool live = false;
    for (int i = 0; i < 30 && !live; ++i) live = ourFirstFrameMs(url) > 0;
    if (!live) {
      std::fprintf(stderr, "no picture from %s\n", url.c_str());
      return 1;
    }
  }
  // A full group of pictures in the relay's cache, as a viewer arriving mid-stream finds.
  pump([] { return false; }, 3000);

  std::vector<double> oursMs, probeMs, ratio, longest, longestCpu, oursCpu, ffmpegCpu, cpuRatio;
  std::vector<double> delays, roundDelayMedians;
  static constexpr const char* kStages[] = {"capture", "encoded", "written", "nginx out", "relay out",
                                            "read", "decoded", "shown"};
  constexpr std::size_t kStageCount = std::size(kStages);
  std::vector<std::vector<double>> stageMs(kStageCount);  // each stage after the one before
  std::vector<std::vector<double>> sinceCaptureMs(kStageCount);
  // Glass to glass on the project's own camera stream, with where the time goes: a new
  // viewer each round (where it joins the group of pictures differs), `seconds` long.
  auto glassToGlass = [&](std::vector<double>& delays) {
    std::string rtmpCam = pushCam.substr(0, pushCam.find('?'));
    TagTap nginxTap(rtmpCam), relayTap(urlCam);
    pump([] { return false; }, 1500);  // both taps subscribed and reading
    Viewer v(urlCam, false);
    std::int64_t last = -1;
    struct Shown {
      Clock::time_point drawn, read, decoded, shown;
      std::int64_t ms;
    };
    std::vector<Shown> pictures;
    v.onFrame = [&] {
      auto frame = v.player->currentVideoFrame();
      if (!frame || frame->rgba.empty()) return;
      const auto now = Clock::now();
      media::PixelBuffer picture(frame->width, frame->height, frame->width * 4,
                                 const_cast<std::uint8_t*>(frame->rgba.data()));
      const std::int64_t n = media::SyntheticCamera::readFrameNumber(picture);
      if (n < 0 || n == last) return;
      last = n;
      const auto drawn = camera.captureTime(n);
      if (!drawn) return;
      delays.push_back(msBetween(*drawn, now));
      if (frame->readTime != Clock::time_point{} && frame->decodedTime != Clock::time_point{}) {
        pictures.push_back({*drawn, frame->readTime, frame->decodedTime, now,
                            std::int64_t(std::llround(frame->ptsSeconds * 1000))});
      }
    };
    v.player->prepareToPlay();
    pump([&] { return v.firstFrame; }, 10000);
    pump([] { return false; }, seconds * 1000.0);
    // Match each picture shown to its tag at each stage.
    std::set<std::int64_t> sent;
    for (std::uint32_t ms : camera.videoSendStamps()) sent.insert(ms);
    std::vector<std::int64_t> playerStamps;
    for (const auto& p : pictures) playerStamps.push_back(p.ms);
    const auto playerOffset = stampOffset(playerStamps, sent);
    const auto nginxOffset = stampOffset(nginxTap.stamps(), sent);
    const auto relayOffset = stampOffset(relayTap.stamps(), sent);
    if (!playerOffset || !nginxOffset || !relayOffset) {
      std::printf("  (the stages' time stamps could not be matched this round)\n");
      return;
    }
    for (const auto& p : pictures) {
      const std::int64_t ms = p.ms - *playerOffset;
      const auto times = camera.videoSendTimes(std::uint32_t(ms));
      const auto nginxOut = nginxTap.arrival(ms + *nginxOffset), relayOut = relayTap.arrival(ms + *relayOffset);
      if (!times || !nginxOut || !relayOut) continue;
      const Clock::time_point at[kStageCount] = {p.drawn,   times->encoded, times->written, *nginxOut,
                                                 *relayOut, p.read,         p.decoded,      p.shown};
      for (std::size_t i = 1; i < kStageCount; ++i) {
        stageMs[i].push_back(msBetween(at[i - 1], at[i]));
        sinceCaptureMs[i].push_back(msBetween(at[0], at[i]));
      }
    }
  };
  for (int r = 0; r < rounds; ++r) {
    const bool oursFirst = r % 2 == 0;
    // Time to first frame.
    double o = 0, p = 0;
    if (oursFirst) o = ourFirstFrameMs(urlFfa);
    p = ffprobeFirstFrameMs(urlFfa);
    if (!oursFirst) o = ourFirstFrameMs(urlFfa);
    oursMs.push_back(o);
    probeMs.push_back(p);
    std::printf("round %d: opening stages (ms): header read %.0f, streams found %.0f, first video packet %.0f, first picture %.0f\n",
                r + 1, lastOpening.opened, lastOpening.streamsFound, lastOpening.firstVideoPacket, lastOpening.firstPicture);
    ratio.push_back(o / p);

    // Swipe: a player with its view runs, then gives way to another broadcast.
    double block = 0;
    longestCpuMs = 0;
    {
      auto first = std::make_unique<Viewer>(urlFfa, true);
      first->player->prepareToPlay();
      pump([&] { return first->firstFrame; }, 10000, &block);
      pump([] { return false; }, 1000, &block);
      const auto swipe = Clock::now();
      first.reset();
      Viewer second(urlCam, true);
      second.player->prepareToPlay();
      pump([&] { return second.firstFrame; }, 10000, &block);
      block = std::max(block, 0.0);
      (void)swipe;
    }
    longest.push_back(block);
    longestCpu.push_back(longestCpuMs);

    // CPU per second of playback.
    auto ours = [&] {
      Viewer v(urlFfa, true);
      v.player->prepareToPlay();
      pump([&] { return v.firstFrame; }, 10000);
      const double threads0 = threadsCpu("Media"), main0 = mainThreadCpu();
      pump([] { return false; }, seconds * 1000.0);
      return (threadsCpu("Media") - threads0 + mainThreadCpu() - main0) / seconds;
    };
    auto theirs = [&] {
      return runTimed({"ffmpeg", "-nostdin", "-v", "error", "-i", urlFfa, "-t", std::to_string(seconds), "-f", "null",
                       "-"})
                 .second /
             seconds;
    };
    double oc = 0, tc = 0;
    if (oursFirst) oc = ours();
    tc = theirs();
    if (!oursFirst) oc = ours();
    oursCpu.push_back(oc);
    ffmpegCpu.push_back(tc);
    cpuRatio.push_back(oc / tc);
    std::vector<double> roundDelays;
    glassToGlass(roundDelays);
    delays.insert(delays.end(), roundDelays.begin(), roundDelays.end());
    roundDelayMedians.push_back(bench::spreadOf(roundDelays).median);
    std::printf("round %d: first frame ours %.0f ms, ffprobe %.0f ms; swipe block %.1f ms (CPU %.1f ms); CPU/s ours %.3f, ffmpeg %.3f; glass to glass median %.0f ms\n",
                r + 1, o, p, block, longestCpuMs, oc, tc, roundDelayMedians.back());
    std::fflush(stdout);
  }

  std::sort(delays.begin(), delays.end());
  const double p95 = delays.empty() ? 0 : delays[std::min(delays.size() - 1, std::size_t(delays.size() * 0.95))];

  std::printf("\n%s\n", bench::machineLine().c_str());
  std::printf("time to first frame, ours:    %s ms\n", bench::describe(bench::spreadOf(oursMs), "%.0f").c_str());
  std::printf("time to first frame, ffprobe: %s ms\n", bench::describe(bench::spreadOf(probeMs), "%.0f").c_str());
  std::printf("  ours / ffprobe:             %s (goal <= 1.0, and <= 400 ms)\n",
              bench::describe(bench::spreadOf(ratio), "%.2f").c_str());
  std::printf("glass to glass:               median %.0f ms, p95 %.0f ms over %zu pictures (goal median <= 300)\n",
              bench::spreadOf(delays).median, p95, delays.size());
  std::printf("  each round's median:        %s ms\n", bench::describe(bench::spreadOf(roundDelayMedians), "%.0f").c_str());
  std::printf("  where it goes (median ms; the stage after the one before, and since capture; %zu pictures matched):\n",
              stageMs[1].size());
  for (std::size_t i = 1; i < kStageCount; ++i) {
    std::printf("    %-10s +%6.1f  %6.1f\n", kStages[i], bench::spreadOf(stageMs[i]).median,
                bench::spreadOf(sinceCaptureMs[i]).median);
  }
  std::printf("longest main-queue turn, swipe: %s ms (goal <= 16)\n",
              bench::describe(bench::spreadOf(longest), "%.1f").c_str());
  std::printf("  the same turns' main-thread CPU: %s ms\n", bench::describe(bench::spreadOf(longestCpu), "%.1f").c_str());
  std::printf("CPU per second of playback, ours:   %s\n", bench::describe(bench::spreadOf(oursCpu), "%.3f").c_str());
  std::printf("CPU per second of playback, ffmpeg: %s\n", bench::describe(bench::spreadOf(ffmpegCpu), "%.3f").c_str());
  std::printf("  ours / ffmpeg:                    %s\n", bench::describe(bench::spreadOf(cpuRatio), "%.2f").c_str());

  camera.stop();
  kill(ffmpeg.pid, SIGTERM);
  waitpid(ffmpeg.pid, nullptr, 0);
  close(server.in);
  waitpid(server.pid, nullptr, 0);
  pump([] { return media::FFmpegMediaPlayer::runningEngines() == 0; }, 10000);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
