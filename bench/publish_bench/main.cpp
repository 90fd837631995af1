// publish_bench: what publishing costs us against ffmpeg doing the same work from the same
// input, to a local nginx RTMP server.
//
// The input of both sides: a cycle of BGRA pictures rendered once, before anything is
// timed, from the synthetic camera (one sweep of its bar: 2 s of pictures), and 16-bit
// mono PCM at 44,100 Hz (a 441 Hz square wave), `seconds` of each.
//   ours:   the pictures go to H264HwEncoderImpl (BGRA to I420 by us, x264 through
//           libavcodec), the PCM to AACEncoder's audio queue (released as the video
//           advances, so the two interleave as from a camera and a microphone), both on to
//           KWLRTMPStreamerInterface, as fast as the encoders take them; then both encoders
//           are shut down, which delivers everything handed in, and the publisher closed.
//   ffmpeg: the same pictures on its standard input as rawvideo bgra, the same PCM from a
//           file, libx264 with our encoder's settings (veryfast, zerolatency, Main, the bit
//           rate, a key frame every 2 s, no B-frames, one thread, one slice), aac at
//           64 kbit/s mono, FLV over RTMP.
// Measured for each: CPU seconds (user + system) per second of media and frames encoded per
// second of wall time. Ours is read in this process from the first picture to the closed
// publisher; ffmpeg's comes from wait4, less what it used before it took its first
// picture (its start-up: loading its libraries, reading options; read from /proc).
// Rounds alternate which side goes first. Printed: every round, then the median and range
// of each figure and of the CPU ratio ours / ffmpeg (goal: median <= 1.1), the frames and
// audio packets the publisher sent against those handed in, and the allocations per frame
// inside the publisher calls (counted by the malloc wrappers below).
//
// Usage: publish_bench [rounds=5] [seconds=20]     1280x720@30 and 640x368@15
//        publish_bench W H FPS BPS SECONDS ROUNDS  one configuration
//        publish_bench recorder [rounds=5] [seconds=8]  the whole recorder (RecorderRun.h)
//        PUBLISH_BENCH_ONLY=ours publish_bench ...  our side alone, for profiling
// Run from a build without sanitizers; needs nginx with the RTMP module and ffmpeg.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/publish_bench/RecorderRun.h"
#include "bench/support/BenchReport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Microphone.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "streaming/RT_AVPachet.h"
#include "streaming/encoders/AACEncoder.h"
#include "streaming/encoders/H264HwEncoderImpl.h"
#include "streaming/publisher/KWLRTMPStreamerInterface.h"
#include "tests/support/RtmpServer.h"

extern char** environ;

// ---- allocation counting: every malloc family call made while tCounting is set ----
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};
}  // namespace
extern "C" void* malloc(size_t n) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}

namespace {

constexpr int kSampleRate = 44100;
constexpr int kAudioBlock = 1024;  // samples the audio queue reads at a time

struct Counting {
  Counting() { tCounting = true; }
  ~Counting() { tCounting = false; }
};

double cpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return cpuSeconds(r);
}

// The input both sides encode.
struct Input {
  int width = 0, height = 0, fps = 0, bitRate = 0, seconds = 0;
  std::vector<std::shared_ptr<media::PixelBuffer>> pictures;  // one bar sweep, cycled
  std::vector<std::int16_t> pcm;
  std::string pcmPath;  // the PCM as a file, for ffmpeg
  int frames() const { return fps * seconds; }
  const media::PixelBuffer& picture(int i) const { return *pictures[static_cast<std::size_t>(i) % pictures.size()]; }
};

// A microphone reading the input's PCM, each sample released once the video has reached
// its time, so audio and video interleave without pacing by the wall clock.
class GatedMicrophone : public media::Microphone {
 public:
  explicit GatedMicrophone(const std::vector<std::int16_t>& pcm) : pcm_(pcm) {}
  int sampleRate() const override { return kSampleRate; }
  bool read(std::int16_t* out, std::size_t count) override {
    std::unique_lock lock(mutex_);
    cond_.wait(lock, [&] { return finished_ || allowed_ >= delivered_ + count; });
    if (finished_ || delivered_ + count > pcm_.size()) return false;
    std::memcpy(out, pcm_.data() + delivered_, count * sizeof(std::int16_t));
    delivered_ += count;
    cond_.notify_all();
    return true;
  }
  void allowUntil(std::size_t samples) {
    {
      std::lock_guard lock(mutex_);
      allowed_ = std::min(samples, pcm_.size());
    }
    cond_.notify_all();
  }
  // Waits until every whole block of the PCM was read, then ends the microphone.
  void drainAndFinish() {
    std::unique_lock lock(mutex_);
    const std::size_t whole = pcm_.size() / kAudioBlock * kAudioBlock;
    cond_.wait(lock, [&] { return delivered_ >= whole; });
    finished_ = true;
    cond_.notify_all();
  }
  std::size_t blocksRead() {
    std::lock_guard lock(mutex_);
    return delivered_ / kAudioBlock;
  }

 private:
  const std::vector<std::int16_t>& pcm_;
  std::mutex mutex_;
  std::condition_variable cond_;
  std::size_t allowed_ = 0;
  std::size_t delivered_ = 0;
  bool finished_ = false;
};

// The recorder's part: parameter sets, frames and audio packets into the publisher.
class Sink : public H264HwEncoderImplDelegate, public AACEncoderDelegate {
 public:
  void gotSpsPps(const std::uint8_t* sps, std::int32_t sl, const std::uint8_t* pps, std::int32_t pl, std::int32_t o) override {
    std::lock_guard lock(mutex);
    const std::int32_t spsLength = std::min(sl, 512), ppsLength = std::min(pl, 512);
    std::memcpy(spsCopy, sps, static_cast<std::size_t>(spsLength));
    std::memcpy(ppsCopy, pps, static_cast<std::size_t>(ppsLength));
    Counting c;
    face->updateSPSAndPPS(spsCopy, spsLength, ppsCopy, ppsLength, o);
  }
  void gotEncodedData(const std::uint8_t* data, std::int32_t size, bool key, std::uint32_t pts, std::int32_t) override {
    std::lock_guard lock(mutex);
    Counting c;
    if (face->writeVideoData(data, size, width, height, key, pts)) ++videoSent;
    ++videoFrames;
  }
  void encodedAudioInPacket(std::shared_ptr<RT_AVPachet> packet, std::uint32_t ts) override {
    {
      std::lock_guard lock(mutex);
      Counting c;
      if (face->writeAudioPacket(packet.get(), nullptr, nullptr, ts)) ++audioSent;
      ++audioPackets;
    }
    packet->releasePayload();
  }
  std::mutex mutex;
  std::unique_ptr<KWLRTMPStreamerInterface> face;
  std::uint8_t spsCopy[512];
  std::uint8_t ppsCopy[512];
  int width = 0, height = 0;
  std::atomic<long> videoFrames{0}, audioPackets{0}, videoSent{0}, audioSent{0};
};

struct Result {
  double cpuPerMediaSecond = 0;
  double framesPerSecond = 0;
  double startupSeconds = 0;  // ffmpeg: CPU used before it took its first picture
  bool ok = false;
  std::string note;
};

Result runOurs(const Input& in, const std::string& url) {
  auto mic = std::make_shared<GatedMicrophone>(in.pcm);
  media::Microphone::setCurrent(mic);
  auto sink = std::make_shared<Sink>();
  sink->width = in.width;
  sink->height = in.height;
  gAllocations.store(0);
  const double cpu0 = processCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  sink->face = std::make_unique<KWLRTMPStreamerInterface>(url, kSampleRate, in.width, in.height, in.bitRate, in.fps,
                                                          10.0f, std::weak_ptr<StreamingCallbackListener>());
  auto encoder = std::make_unique<H264HwEncoderImpl>();
  encoder->setDelegate(sink);
  encoder->setFrameRate(in.fps);
  encoder->initEncoder(in.width, in.height, in.bitRate, in.fps);
  auto aac = std::make_shared<AACEncoder>(static_cast<float>(kSampleRate));
  aac->setDelegate(sink);
  bool audioStarted = false;
  const int frames = in.frames();
  for (int i = 0; i < frames; ++i) {
    // As the recorder does, audio starts once the stream's first frame (with its parameter
    // sets) went out; the microphone then catches up with the video.
    if (!audioStarted && sink->videoSent > 0) {
      aac->start();
      audioStarted = true;
    }
    // The picture is shared, not copied, as a capture output hands its buffer on.
    auto picture = in.pictures[static_cast<std::size_t>(i) % in.pictures.size()];
    encoder->encodeSampleBuffer(*media::SampleBuffer::video(std::move(picture), static_cast<std::int64_t>(i) * 1'000'000 / in.fps));
    mic->allowUntil(static_cast<std::size_t>(i + 1) * kSampleRate / static_cast<std::size_t>(in.fps));
  }
  encoder->shutdown();   // every frame handed in reaches the sink first
  if (!audioStarted) aac->start();
  mic->drainAndFinish();  // every whole block of the PCM was read
  aac->stop();           // and everything read reaches the sink
  {
    std::lock_guard lock(sink->mutex);
    sink->face->closeStreamer();
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Result r;
  r.cpuPerMediaSecond = (processCpuSeconds() - cpu0) / in.seconds;
  r.framesPerSecond = frames / wall;
  const long blocks = static_cast<long>(mic->blocksRead());
  media::Microphone::setCurrent(nullptr);
  r.ok = sink->videoSent == frames && sink->audioSent >= blocks;
  char note[256];
  std::snprintf(note, sizeof note, "video %ld of %d sent, audio %ld of %ld sent for %ld blocks, publisher allocs/frame %.3f",
                sink->videoSent.load(), frames, sink->audioSent.load(), sink->audioPackets.load(), blocks,
                static_cast<double>(gAllocations.load()) / static_cast<double>(frames + blocks));
  r.note = note;
  return r;
}

// The CPU seconds process `pid` has used so far (all its threads), from /proc; -1 if unknown.
double cpuSecondsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return -1;
  std::vector<std::string> fields;
  std::size_t at = close + 2;
  while (at < text.size() && fields.size() < 13) {
    const auto space = text.find(' ', at);
    fields.push_back(text.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  if (fields.size() < 13) return -1;  // fields 3.. after the name; utime and stime are 14 and 15
  return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

constexpr int kPipeBytes = 1 << 20;

// Writes every picture of the run to `fd` (rows without their padding), then closes it.
// Once a picture more than the pipe holds was written, ffmpeg has taken its first picture:
// `startup` then gets the CPU time ffmpeg had used until that moment.
void feedPictures(const Input& in, int fd, pid_t pid, std::atomic<double>* startup) {
  const std::size_t rowBytes = static_cast<std::size_t>(in.width) * 4;
  const std::size_t pictureBytes = rowBytes * static_cast<std::size_t>(in.height);
  auto writeAll = [fd](const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      const ssize_t w = write(fd, p, n);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  };
  std::size_t written = 0;
  for (int i = 0; i < in.frames(); ++i) {
    const media::PixelBuffer& picture = in.picture(i);
    bool ok = true;
    if (static_cast<std::size_t>(picture.bytesPerRow()) == rowBytes) {
      ok = writeAll(picture.baseAddress(), pictureBytes);
    } else {
      for (int y = 0; y < in.height && ok; ++y) {
        ok = writeAll(picture.baseAddress() + static_cast<std::size_t>(y) * picture.bytesPerRow(), rowBytes);
      }
    }
    if (!ok) break;
    const bool wasBelow = written < kPipeBytes + pictureBytes;
    written += pictureBytes;
    if (wasBelow && written >= kPipeBytes + pictureBytes) startup->store(cpuSecondsOf(pid));
  }
  if (startup->load() < 0) startup->store(cpuSecondsOf(pid));  // a run shorter than the pipe
  close(fd);
}

enum class FfmpegWork { Unknown = 0, Publish, ReadInputOnly };

// Runs ffmpeg on the input: encoding and publishing to `url`, or (ReadInputOnly) only
// reading and demuxing both inputs into the null muxer, which is what ffmpeg pays for
// getting its input through a pipe and a file, work our side does not do.
Result runFfmpeg(const Input& in, const std::string& url, FfmpegWork work) {
  const std::string size = std::to_string(in.width) + "x" + std::to_string(in.height);
  std::vector<std::string> args = {
      "ffmpeg", "-nostdin", "-v", "error",
      "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", std::to_string(in.fps), "-i", "pipe:0",
      "-f", "s16le", "-ar", std::to_string(kSampleRate), "-ac", "1", "-i", in.pcmPath,
      "-map", "0:v", "-map", "1:a"};
  if (work == FfmpegWork::Publish) {
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-tune", "zerolatency",
                             "-profile:v", "main", "-b:v", std::to_string(in.bitRate), "-g", std::to_string(2 * in.fps),
                             "-bf", "0", "-threads", "1", "-x264-params", "slices=1:sliced-threads=0",
                             "-c:a", "aac", "-ac", "1", "-b:a", "64k", "-f", "flv", url});
  } else {
    args.insert(args.end(), {"-c", "copy", "-f", "null", "-"});
  }
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  Result r;
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return r;
  fcntl(pipeFds[1], F_SETPIPE_SZ, kPipeBytes);  // fewer, larger reads: fewer context switches
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[0]);
  if (spawned != 0) {
    close(pipeFds[1]);
    r.note = "ffmpeg did not start";
    return r;
  }
  std::atomic<double> startup{-1};
  std::thread feeder(feedPictures, std::cref(in), pipeFds[1], pid, &startup);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  feeder.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Its start-up (loading some hundred libraries, reading options) is no part of the work
  // compared; it costs about as much as encoding 10 s at 640x368 here.
  r.startupSeconds = std::max(0.0, startup.load());
  r.cpuPerMediaSecond = (cpuSeconds(usage) - r.startupSeconds) / in.seconds;
  r.framesPerSecond = in.frames() / wall;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && startup.load() >= 0;
  char note[96];
  std::snprintf(note, sizeof note, "start-up %.2f CPU s excluded", r.startupSeconds);
  r.note = r.ok ? note : "ffmpeg exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return r;
}

Input makeInput(int width, int height, int fps, int bitRate, int seconds, const std::string& folder) {
  Input in;
  in.width = width;
  in.height = height;
  in.fps = fps;
  in.bitRate = bitRate;
  in.seconds = seconds;
  media::SyntheticCamera camera(width, height, fps);
  for (int i = 0; i < 2 * fps; ++i) {
    auto picture = std::make_shared<media::PixelBuffer>(width, height);
    camera.renderFrame(i, *picture);
    in.pictures.push_back(std::move(picture));
  }
  in.pcm.resize(static_cast<std::size_t>(seconds) * kSampleRate);
  for (std::size_t i = 0; i < in.pcm.size(); ++i) in.pcm[i] = static_cast<std::int16_t>(i / 50 % 2 ? 8000 : -8000);
  in.pcmPath = folder + "/input-" + std::to_string(width) + "x" + std::to_string(height) + ".pcm";
  std::ofstream(in.pcmPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(in.pcm.data()), static_cast<std::streamsize>(in.pcm.size() * sizeof(std::int16_t)));
  return in;
}

int runConfiguration(int width, int height, int fps, int bitRate, int seconds, int rounds) {
  // PUBLISH_BENCH_ONLY=ours runs our side alone, to profile it.
  const std::string only = std::getenv("PUBLISH_BENCH_ONLY") ? std::getenv("PUBLISH_BENCH_ONLY") : "";
  kwltest::RtmpServer server;
  if (!server.start()) {
    std::fprintf(stderr, "publish_bench: nginx did not start:\n%s\n", server.errorLog().c_str());
    return 1;
  }
  const Input in = makeInput(width, height, fps, bitRate, seconds, server.folder());
  std::printf("\n%dx%d, %d fps, %d bit/s, %d s of media (%d frames) per run, %d alternated rounds\n", width, height, fps,
              bitRate, seconds, in.frames(), rounds);
  std::printf("%s\n", bench::machineLine().c_str());
  std::vector<double> oursCpu, ffmpegCpu, readCpu, oursFps, ffmpegFps, ratio, ratioLessInput;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    const std::string tag = std::to_string(round);
    Result ours, ffmpeg, read;
    if (only == "ours") {
      ours = runOurs(in, server.url("ours" + tag));  // profiling our side alone
      ffmpeg.ok = read.ok = true;
    } else if (round % 2 == 0) {
      ours = runOurs(in, server.url("ours" + tag));
      ffmpeg = runFfmpeg(in, server.url("ffmpeg" + tag), FfmpegWork::Publish);
      read = runFfmpeg(in, "", FfmpegWork::ReadInputOnly);
    } else {
      read = runFfmpeg(in, "", FfmpegWork::ReadInputOnly);
      ffmpeg = runFfmpeg(in, server.url("ffmpeg" + tag), FfmpegWork::Publish);
      ours = runOurs(in, server.url("ours" + tag));
    }
    ok = ok && ours.ok && ffmpeg.ok && read.ok;
    // The two recordings, as a check that both did comparable work.
    auto kib = [&](const std::string& stream) {
      for (const auto& path : server.recordings()) {
        if (std::filesystem::path(path).filename().string().starts_with(stream + "-")) {
          return static_cast<double>(std::filesystem::file_size(path)) / 1024;
        }
      }
      return 0.0;
    };
    ours.note += ", recorded " + std::to_string(static_cast<int>(kib("ours" + tag))) + " KiB";
    ffmpeg.note += ", recorded " + std::to_string(static_cast<int>(kib("ffmpeg" + tag))) + " KiB";
    const double lessInput = ffmpeg.cpuPerMediaSecond - read.cpuPerMediaSecond;
    std::printf("  round %d: ours %.3f CPU s per media s, %6.1f fps | ffmpeg %.3f, %6.1f fps, of it reading its input %.3f "
                "| ratio %.2f, to ffmpeg less its input %.2f\n      ours: %s\n      ffmpeg: %s\n",
                round + 1, ours.cpuPerMediaSecond, ours.framesPerSecond, ffmpeg.cpuPerMediaSecond, ffmpeg.framesPerSecond,
                read.cpuPerMediaSecond, ours.cpuPerMediaSecond / ffmpeg.cpuPerMediaSecond, ours.cpuPerMediaSecond / lessInput,
                ours.note.c_str(), ffmpeg.note.c_str());
    std::fflush(stdout);
    oursCpu.push_back(ours.cpuPerMediaSecond);
    ffmpegCpu.push_back(ffmpeg.cpuPerMediaSecond);
    readCpu.push_back(read.cpuPerMediaSecond);
    oursFps.push_back(ours.framesPerSecond);
    ffmpegFps.push_back(ffmpeg.framesPerSecond);
    ratio.push_back(ours.cpuPerMediaSecond / ffmpeg.cpuPerMediaSecond);
    ratioLessInput.push_back(ours.cpuPerMediaSecond / lessInput);
  }
  server.stop();
  const auto r = bench::spreadOf(ratio);
  std::printf("  ours    CPU s per media s %s, encoded fps %s\n", bench::describe(bench::spreadOf(oursCpu), "%.3f").c_str(),
              bench::describe(bench::spreadOf(oursFps), "%.1f").c_str());
  std::printf("  ffmpeg  CPU s per media s %s, encoded fps %s\n", bench::describe(bench::spreadOf(ffmpegCpu), "%.3f").c_str(),
              bench::describe(bench::spreadOf(ffmpegFps), "%.1f").c_str());
  const auto rl = bench::spreadOf(ratioLessInput);
  std::printf("  ffmpeg reading its input alone: CPU s per media s %s\n",
              bench::describe(bench::spreadOf(readCpu), "%.3f").c_str());
  std::printf("  CPU ratio ours / ffmpeg %s (goal: median <= 1.1: %s)\n", bench::describe(r, "%.2f").c_str(),
              r.median <= 1.1 ? "met" : "missed");
  std::printf("  CPU ratio ours / (ffmpeg less reading its input) %s (goal: median <= 1.1: %s)\n",
              bench::describe(rl, "%.2f").c_str(), rl.median <= 1.1 ? "met" : "missed");
  std::printf("%s\n", bench::machineLine().c_str());
  if (!ok) std::printf("  FAILED: a run lost media or ffmpeg failed (see the rounds)\n");
  std::fflush(stdout);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  foundation::RunLoop::main();
  if (argc > 1 && std::string(argv[1]) == "recorder") {
    return runRecorderBench(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5, argc > 3 ? std::max(1, std::atoi(argv[3])) : 8);
  }
  if (argc == 7) {
    return runConfiguration(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                            std::max(1, std::atoi(argv[5])), std::max(1, std::atoi(argv[6])));
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  int rc = runConfiguration(1280, 720, 30, 1048576, seconds, rounds);
  rc |= runConfiguration(640, 368, 15, 500000, seconds, rounds);
  return rc;
}
