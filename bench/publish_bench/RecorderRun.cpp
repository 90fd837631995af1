// The whole recorder against ffmpeg, to the same local nginx (see RecorderRun.h).
#include "bench/publish_bench/RecorderRun.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/DeviceOrientation.h"
#include "platform/media/SyntheticMicrophone.h"
#include "platform/media/gl/GPUInput.h"
#include "streaming/KWLRecorderStatisticsCallback.h"
#include "streaming/Recorder.h"
#include "streaming/StreamingCallbackListener.h"
#include "streaming/filters/KWLBeautyFilterPath.h"
#include "tests/support/RtmpServer.h"
#include "tests/support/TestEnvironment.h"

// Measures the live recorder's CPU use, frame rate and write delay, and sets them against an
// ffmpeg child process publishing to the same server. runRecorderBench hands each configuration to
// runConfig, which runs both filter paths and ffmpeg one after another, never at once, and
// collects each round in PathFigures. Every run lets its side settle, takes the counters, waits
// out the window and takes them again, so the figures are differences divided by the time that
// really passed. Waiting goes through the main RunLoop rather than a sleep, which keeps its work
// served during a run. The microphone, the device list and the interface orientation are
// process-wide, so runs must not overlap.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// RUSAGE_SELF sums user and system time over all threads of this process but not over children, so
// a spawned ffmpeg never enters our figure. 2 s + 1 s with 300,000 and 900,000 microseconds gives
// 3 + 1.2 = 4.2.
double processCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of process `pid` so far, from /proc; -1 if unknown.
double cpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command name stands in parentheses and may itself hold spaces or a ')', so only the last
  // ')' marks its end.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  // Skips the ')' and the space after it, so fields[0] is field 3 of the stat line. utime and
  // stime, fields 14 and 15, thus land at indexes 11 and 12, and 13 fields are enough.
  std::size_t at = close + 2;
  while (at < text.size() && fields.size() < 13) {
    const auto space = text.find(' ', at);
    // With no further space the length wraps to a huge count, which substr cuts to the rest of the
    // text.
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  if (fields.size() < 13) return -1;
  // The kernel counts in clock ticks: at 100 per second, 250 user and 50 system ticks give 3.0 s.
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds so far of this process's threads named `name`, or whose names start with it
// when `prefix` (the synthetic camera draws its pictures on "Video Capture": a phone's
// camera does that in hardware; Mesa's software rasteriser runs the GPU chain's shaders on
// "llvmpipe-N": a phone's GPU does that).
double threadCpuSeconds(const std::string& name, bool prefix = false) {
  // Sums over the threads alive at this moment. A thread that has ended no longer counts, so a
  // difference of two calls is meaningful only for threads that live through the whole window.
  double total = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream commFile(entry.path() / "comm");
    std::string comm;
    std::getline(commFile, comm);
    // rfind with start 0 can match only at the beginning, which makes it a prefix test.
    if (prefix ? comm.rfind(name, 0) != 0 : comm != name) continue;
    std::ifstream statFile(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(statFile)), {});
    const auto close = text.rfind(')');
    // A thread may end between the listing and the read. Its text is then empty and it is passed
    // over.
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Counting starts at 3 because pid and name were cut off with the ')'. The loop stops after
    // stime, field 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    total += (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return total;
}

// The phone's preview where there is no screen: takes each frame and draws nothing.
class NoPreview : public media::GPUInput {
 public:
  void newFrameReadyAtTime(std::int64_t, int) override {}
  void setInputFramebuffer(std::shared_ptr<media::GPUFramebuffer>, int) override {}
  void setInputSize(media::GPUSize, int) override {}
  void setInputRotation(media::GPURotationMode, int) override {}
};

// Keeps every state code received, not just the latest, so has() still finds a state that was
// already left when the run loop polls. runRecorder waits for 2 before start() and for 6 after
// stop(). The mutex lets callbacks arrive on another thread than the polling one. Errors are only
// printed; a run notices them through a wait that times out or a window without sent frames.
class Listener : public StreamingCallbackListener {
 public:
  void streamingStateChanged(std::int32_t code, const std::string&) override {
    std::lock_guard lock(mutex);
    codes.push_back(code);
  }
  void streamingErrorWithMessage(std::int32_t code, const std::string& message) override {
    std::fprintf(stderr, "recorder error %d %s\n", code, message.c_str());
  }
  void goproStateChanged(std::int32_t) override {}
  bool has(int code) {
    std::lock_guard lock(mutex);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }
  std::mutex mutex;
  std::vector<int> codes;
};

// Counts only the dropped frames. The counter is atomic because the run reads it while the
// recorder is still working, and it is never reset, so runRecorder takes a difference.
class Drops : public KWLRecorderStatisticsCallback {
 public:
  void updateLostPacket(std::int64_t, std::int64_t) override {}
  void updateSendPacket(std::int64_t, std::uint64_t) override {}
  void increaseDropFrame() override { ++dropped; }
  void increaseVideoPacket() override {}
  std::atomic<long> dropped{0};
};

// The width and height are those of the capture, before any crop. An empty ffmpegFilter means that
// ffmpeg gets no -vf option at all.
struct Config {
  const char* name;
  std::int32_t frameSize;  // the recorder's code
  int captureWidth, captureHeight, fps, bitRate;
  const char* ffmpegFilter;  // crop and scale to the encoder's picture, as the recorder does
};

// Results of one run of either side. Input is paced in real time, so a second of wall time stands
// for a second of media. The camera, llvmpipe and writing figures are parts of the total and must
// not be added to it. ffmpeg's run fills only the total and ok, and ok stays false on every early
// return.
struct Run {
  double cpuPerMediaSecond = 0;
  double cameraCpuPerMediaSecond = 0;  // ours: the synthetic camera's drawing, within the above
  double rasterCpuPerMediaSecond = 0;  // ours: llvmpipe drawing the GPU chain, within the above
  double writingCpuPerMediaSecond = 0;  // ours: "Movie Writing Queue" (upload or the processor's
                                        // filter, crop, colour conversion), within the above
  double writtenPerSecond = 0;
  long dropRule = 0;
  std::vector<double> delaysMs;
  bool ok = false;
};

constexpr double kSettleSeconds = 1.0;  // start-up left out of both sides' figures

Run runRecorder(const Config& c, const std::string& url, int seconds, KWLBeautyFilterPath path) {
  Run run;
  // Declared before the recorder, so it is destroyed after it, on the early returns too.
  kwltest::TempDataRoot root;
  // The same 44,100 Hz and 440 Hz as the sine source given to ffmpeg.
  media::Microphone::setCurrent(
      std::make_shared<media::SyntheticMicrophone>(44100, 440.0, media::MicrophonePacing::RealTime));
  media::DeviceOrientation::shared().setInterfaceOrientation(3);  // held landscape
  auto listener = std::make_shared<Listener>();
  auto drops = std::make_shared<Drops>();
  Recorder::Environment environment;
  environment.lookForGoPro = false;
  environment.beautyFilterPath = path;
  auto recorder = Recorder::initFilterWithServer(url, "", "", std::make_shared<NoPreview>(), nullptr, false, listener,
                                                 false, false, c.frameSize, 44100, c.bitRate, c.fps * 2, c.fps, true,
                                                 true, environment);
  if (!recorder) return run;
  recorder->addRecorderStatistics(drops);
  std::mutex mutex;
  std::vector<double> delays;
  std::atomic<long> written{0};
  std::atomic<bool> measuring{false};
  recorder->setVideoWriteObserver([&](const Recorder::VideoWrite& w) {
    if (!w.sent) return;
    // Counted before the measuring check, because the wait for the first frame and the baseline
    // written0 need frames sent outside the window too. Delays are kept only inside it.
    ++written;
    if (!measuring.load()) return;
    std::lock_guard lock(mutex);
    delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - w.capturedAt).count());
  });
  auto& loop = foundation::RunLoop::main();
  if (!loop.runUntil([&] { return listener->has(2); }, std::chrono::seconds(20))) return run;
  recorder->start();
  if (!loop.runUntil([&] { return written.load() > 0; }, std::chrono::seconds(20))) return run;
  // The condition is never true, so this simply serves the main loop for the whole time, here 1000
  // ms.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(static_cast<int>(kSettleSeconds * 1000)));
  // All these counters run on from the start of the recorder or the process, so each needs its
  // value from just before the window.
  const long written0 = written.load();
  const long drops0 = drops->dropped.load();
  const double cpu0 = processCpuSeconds();
  const double camera0 = threadCpuSeconds("Video Capture");
  const double raster0 = threadCpuSeconds("llvmpipe-", true);
  // Linux keeps only 15 characters of a thread name, so "Movie Writing Queue" appears as "Movie
  // Writing Q". Comparing with the full name would find nothing and give 0.
  const double writing0 = threadCpuSeconds("Movie Writing Q", true);
  const auto t0 = Clock::now();
  measuring = true;
  loop.runUntil([] { return false; }, std::chrono::seconds(seconds));
  measuring = false;
  // The time that really passed, since the loop may return later than asked. 240 frames in 8.0 s
  // give 30 per second.
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  run.cpuPerMediaSecond = (processCpuSeconds() - cpu0) / wall;
  run.cameraCpuPerMediaSecond = (threadCpuSeconds("Video Capture") - camera0) / wall;
  run.rasterCpuPerMediaSecond = (threadCpuSeconds("llvmpipe-", true) - raster0) / wall;
  run.writingCpuPerMediaSecond = (threadCpuSeconds("Movie Writing Q", true) - writing0) / wall;
  run.writtenPerSecond = static_cast<double>(written.load() - written0) / wall;
  run.dropRule = drops->dropped.load() - drops0;
  // Stopping comes after the last reading, so shutdown work stays out of the figures. Whether
  // state 6 arrives in time does not affect ok.
  recorder->stop();
  loop.runUntil([&] { return listener->has(6); }, std::chrono::seconds(20));
  recorder->endSession();
  recorder.reset();
  media::Microphone::setCurrent(nullptr);
  std::lock_guard lock(mutex);
  run.delaysMs = delays;
  // One frame sent inside the window is enough for ok; a low rate shows only in the printed
  // figures.
  run.ok = run.writtenPerSecond > 0;
  return run;
}

// ffmpeg making the same kind of input itself (a moving test picture in BGRA at the
// capture size, a tone), cropping and scaling it like the recorder, encoding with our
// encoder's settings and publishing. Paced in real time like a camera; its CPU is read
// from /proc over the same window as ours, after the same settling time.
Run runFfmpeg(const Config& c, const std::string& url, int seconds) {
  Run run;
  const std::string size = std::to_string(c.captureWidth) + "x" + std::to_string(c.captureHeight);
  // -re paces both inputs in real time. The 4 extra seconds cover the 2 s wait before the window
  // and leave about 2 s after it, so ffmpeg is still encoding at the second reading: with 8 s
  // measured it makes 12 s, and the window spans roughly 2 to 10.
  std::vector<std::string> args = {
      "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
      "testsrc2=size=" + size + ":rate=" + std::to_string(c.fps) + ",format=bgra", "-re", "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=44100", "-t", std::to_string(seconds + 4), "-map", "0:v", "-map", "1:a"};
  if (c.ffmpegFilter[0] != '\0') args.insert(args.end(), {"-vf", c.ffmpegFilter});
  args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-tune", "zerolatency",
                           "-profile:v", "main", "-b:v", std::to_string(c.bitRate), "-g", std::to_string(2 * c.fps),
                           "-bf", "0", "-threads", "1", "-x264-params", "slices=1:sliced-threads=0", "-c:a", "aac",
                           "-ac", "1", "-b:a", "64k", "-f", "flv", url});
  // These pointers lead into the strings of args, so args must not change from here until the
  // spawn. The list must end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return run;
  auto& loop = foundation::RunLoop::main();
  // One second longer than the recorder's settling, as this wait begins at the spawn and so
  // includes ffmpeg's start-up, while the recorder's begins at its first sent frame.
  loop.runUntil([] { return false; }, std::chrono::milliseconds(static_cast<int>((kSettleSeconds + 1) * 1000)));
  const double cpu0 = cpuSecondsOf(pid);
  const auto t0 = Clock::now();
  loop.runUntil([] { return false; }, std::chrono::seconds(seconds));
  // Must be read before waitpid, because reaping the child removes its /proc entry.
  const double cpu1 = cpuSecondsOf(pid);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  int status = 0;
  waitpid(pid, &status, 0);
  run.cpuPerMediaSecond = (cpu1 - cpu0) / wall;
  // cpuSecondsOf gives -1 on failure, and two failures would subtract to a harmless-looking 0, so
  // both readings are checked as well as the exit status.
  run.ok = cpu0 >= 0 && cpu1 >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Takes a copy because it sorts. The rank is rounded to the nearest index: for 240 values and p =
// 0.99, 0.99 * 239 + 0.5 = 237.11 picks index 237, the third largest. The empty case must return
// first, since size() - 1 would wrap.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// One place of the beauty filter over the rounds.
struct PathFigures {
  const char* name;
  KWLBeautyFilterPath path;
  // One entry per round in each list. runConfig fills this struct by position, so the number and
  // order of the members must match its initialisers.
  std::vector<double> ours, ratio, ratioLessCamera, medians, p99s, writtenRates, raster, writing;
  long dropRule = 0;

  // Each ratio uses the ffmpeg run of the same round, so slow changes in machine load touch both
  // sides alike. Only our camera's drawing is taken off; ffmpeg's drawing of its test picture
  // stays in its figure. With 0.9 in all, 0.3 for the camera and 0.3 for ffmpeg, the ratios are
  // 3.0 and 2.0.
  void add(const Run& a, const Run& ffmpeg) {
    ours.push_back(a.cpuPerMediaSecond);
    ratio.push_back(a.cpuPerMediaSecond / ffmpeg.cpuPerMediaSecond);
    ratioLessCamera.push_back((a.cpuPerMediaSecond - a.cameraCpuPerMediaSecond) / ffmpeg.cpuPerMediaSecond);
    medians.push_back(percentile(a.delaysMs, 0.5));
    p99s.push_back(percentile(a.delaysMs, 0.99));
    writtenRates.push_back(a.writtenPerSecond);
    raster.push_back(a.rasterCpuPerMediaSecond);
    writing.push_back(a.writingCpuPerMediaSecond);
    dropRule += a.dropRule;
  }
};

void printRun(const char* name, const Run& a, const Run& ffmpeg, int fps) {
  std::printf("    %-9s recorder %.3f CPU s per media s (of it the synthetic camera's drawing %.3f, llvmpipe %.3f, "
              "Movie Writing Queue %.3f), %.1f frames written/s (of %d), drop rule %ld, delay median %.1f ms p99 "
              "%.1f ms | ratio to ffmpeg %.2f, less the camera %.2f\n",
              name, a.cpuPerMediaSecond, a.cameraCpuPerMediaSecond, a.rasterCpuPerMediaSecond,
              a.writingCpuPerMediaSecond, a.writtenPerSecond, fps, a.dropRule, percentile(a.delaysMs, 0.5),
              percentile(a.delaysMs, 0.99), a.cpuPerMediaSecond / ffmpeg.cpuPerMediaSecond,
              (a.cpuPerMediaSecond - a.cameraCpuPerMediaSecond) / ffmpeg.cpuPerMediaSecond);
}

// One server serves all rounds of a configuration. Returns 1 if it does not start or if any run
// failed, else 0.
int runConfig(const Config& c, int rounds, int seconds) {
  kwltest::RtmpServer server;
  if (!server.start()) {
    std::fprintf(stderr, "publish_bench: nginx did not start:\n%s\n", server.errorLog().c_str());
    return 1;
  }
  std::printf("\nRecorder (capture -> beauty filter -> crop -> encode -> publish), %s, %d fps, %d bit/s, "
              "%d s measured per run after %.0f s settling, %d alternated rounds; the filter in the GL chain and on "
              "the processor side by side\n",
              c.name, c.fps, c.bitRate, seconds, kSettleSeconds, rounds);
  std::printf("%s\n", bench::machineLine().c_str());
  PathFigures paths[] = {{"GL chain", KWLBeautyFilterPath::GPU, {}, {}, {}, {}, {}, {}, {}, {}, 0},
                         {"processor", KWLBeautyFilterPath::CPU, {}, {}, {}, {}, {}, {}, {}, {}, 0}};
  std::vector<double> theirs;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    const std::string tag = std::to_string(round);
    Run gl, cpu, ffmpeg;
    auto recorder = [&](PathFigures& p) {
      // The path and the round make each stream name distinct on the shared server: recgl0,
      // reccpu0, then recgl1 and so on.
      return runRecorder(c, server.url(std::string("rec") + (p.path == KWLBeautyFilterPath::CPU ? "cpu" : "gl") + tag),
                         seconds, p.path);
    };
    // The order alternates: GL, processor, ffmpeg; then ffmpeg, processor, GL.
    if (round % 2 == 0) {
      gl = recorder(paths[0]);
      cpu = recorder(paths[1]);
      ffmpeg = runFfmpeg(c, server.url("ffmpeg" + tag), seconds);
    } else {
      ffmpeg = runFfmpeg(c, server.url("ffmpeg" + tag), seconds);
      cpu = recorder(paths[1]);
      gl = recorder(paths[0]);
    }
    // One failed run keeps ok false to the end, but the remaining rounds still run and the summary
    // is still printed.
    ok = ok && gl.ok && cpu.ok && ffmpeg.ok;
    std::printf("  round %d: ffmpeg %.3f CPU s per media s | %s\n", round + 1, ffmpeg.cpuPerMediaSecond,
                bench::machineState().c_str());
    printRun("GL chain", gl, ffmpeg, c.fps);
    printRun("processor", cpu, ffmpeg, c.fps);
    std::fflush(stdout);
    paths[0].add(gl, ffmpeg);
    paths[1].add(cpu, ffmpeg);
    theirs.push_back(ffmpeg.cpuPerMediaSecond);
  }
  server.stop();
  std::printf("  ffmpeg   CPU s per media s %s\n", bench::describe(bench::spreadOf(theirs), "%.3f").c_str());
  for (const auto& p : paths) {
    std::printf("  filter in the %s:\n", p.name);
    std::printf("    recorder CPU s per media s %s; frames written/s %s of %d; dropped by the >50 rule: %ld\n",
                bench::describe(bench::spreadOf(p.ours), "%.3f").c_str(),
                bench::describe(bench::spreadOf(p.writtenRates), "%.1f").c_str(), c.fps, p.dropRule);
    std::printf("    of it llvmpipe %s, Movie Writing Queue %s\n",
                bench::describe(bench::spreadOf(p.raster), "%.3f").c_str(),
                bench::describe(bench::spreadOf(p.writing), "%.3f").c_str());
    // The goal is judged on the median of the per-round ratios, which can differ from the ratio of
    // the two medians.
    const auto r = bench::spreadOf(p.ratio);
    std::printf("    CPU ratio recorder / ffmpeg %s (goal: median <= 2.0: %s)\n", bench::describe(r, "%.2f").c_str(),
                r.median <= 2.0 ? "met" : "missed");
    std::printf("    CPU ratio (recorder less the synthetic camera's drawing) / ffmpeg %s\n",
                bench::describe(bench::spreadOf(p.ratioLessCamera), "%.2f").c_str());
    // The spread of the per-run medians. The goal looks at this alone; the p99 is only shown.
    const auto d = bench::spreadOf(p.medians);
    std::printf("    capture -> RTMP write delay, median %s ms, p99 %s ms (goal: <= 100 ms: %s)\n",
                bench::describe(d, "%.1f").c_str(), bench::describe(bench::spreadOf(p.p99s), "%.1f").c_str(),
                d.median <= 100 ? "met" : "missed");
  }
  std::printf("%s\n", bench::machineLine().c_str());
  if (!ok) std::printf("  FAILED: a run did not publish or ffmpeg failed\n");
  std::fflush(stdout);
  return ok ? 0 : 1;
}

}  // namespace

int runRecorderBench(int rounds, int seconds) {
  media::CaptureDevice::setDevices(media::CaptureDevice::defaultDevices());
  // In the second filter the offset 56 centres the cut: (480 - 368) / 2 leaves 56 rows above and
  // below.
  const Config configs[] = {
      // Frame-size code 4: 1280x720 captured, encoded 1280x720 when held landscape.
      {"1280x720 (code 4)", 4, 1280, 720, 30, 1048576, ""},
      // Code 2: 640x480 captured, 640x368 cut out, encoded at 654x368.
      {"640x368 (code 2)", 2, 640, 480, 15, 500000, "crop=640:368:0:56,scale=654:368"},
  };
  int rc = 0;
  // |= does not short-circuit, so the second configuration runs even when the first failed.
  for (const auto& c : configs) rc |= runConfig(c, rounds, seconds);
  return rc;
}
