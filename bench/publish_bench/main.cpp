// Publishes synthetic camera (moving test picture) and microphone (tone) through the
// H.264 and AAC encoders and the FLV/RTMP publisher to a local nginx RTMP server as fast
// as the pipeline goes, then runs ffmpeg with the same encoder settings to the same
// server, and prints for each: encoded frames per second, CPU seconds per second of
// media, peak resident memory; for ours also the allocations per frame inside the
// publisher calls (counted by the malloc wrappers below).
//
// Usage: publish_bench                      both configurations, each in its own process
//        publish_bench W H FPS BPS SECONDS  one configuration in this process
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

struct Counting {
  Counting() { tCounting = true; }
  ~Counting() { tCounting = false; }
};

// A microphone whose samples are released as the video's media time advances, so audio
// and video stay interleaved without pacing by the wall clock.
class GatedMicrophone : public media::Microphone {
 public:
  int sampleRate() const override { return 44100; }
  bool read(std::int16_t* out, std::size_t count) override {
    std::unique_lock lock(mutex_);
    cond_.wait(lock, [&] { return finished_ || allowed_ >= delivered_ + static_cast<std::int64_t>(count); });
    if (finished_) return false;
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = static_cast<std::int16_t>(8000 * ((delivered_ + static_cast<std::int64_t>(i)) / 50 % 2 ? 1 : -1));
    }
    delivered_ += static_cast<std::int64_t>(count);
    return true;
  }
  void allowUntil(std::int64_t samples) {
    {
      std::lock_guard lock(mutex_);
      allowed_ = samples;
    }
    cond_.notify_all();
  }
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    cond_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  std::int64_t allowed_ = 0;
  std::int64_t delivered_ = 0;
  bool finished_ = false;
};

class Sink : public H264HwEncoderImplDelegate, public AACEncoderDelegate {
 public:
  void gotSpsPps(const std::uint8_t* sps, std::int32_t sl, const std::uint8_t* pps, std::int32_t pl, std::int32_t o) override {
    std::lock_guard lock(mutex);
    std::memcpy(spsCopy, sps, static_cast<std::size_t>(std::min(sl, 512)));
    std::memcpy(ppsCopy, pps, static_cast<std::size_t>(std::min(pl, 512)));
    Counting c;
    face->updateSPSAndPPS(spsCopy, std::min(sl, 512), ppsCopy, std::min(pl, 512), o);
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
      ++audioFrames;
    }
    packet->releasePayload();
  }
  std::mutex mutex;
  std::unique_ptr<KWLRTMPStreamerInterface> face;
  std::uint8_t spsCopy[512];
  std::uint8_t ppsCopy[512];
  int width = 0, height = 0;
  std::atomic<long> videoFrames{0}, audioFrames{0}, videoSent{0}, audioSent{0};
};

double cpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

int runOne(int width, int height, int fps, int bitRate, int seconds) {
  foundation::RunLoop::main();
  kwltest::RtmpServer server;
  if (!server.start()) {
    std::fprintf(stderr, "nginx did not start:\n%s\n", server.errorLog().c_str());
    return 1;
  }
  const int frames = fps * seconds;

  // ---- ours ----
  auto mic = std::make_shared<GatedMicrophone>();
  media::Microphone::setCurrent(mic);
  auto sink = std::make_shared<Sink>();
  sink->width = width;
  sink->height = height;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto t0 = std::chrono::steady_clock::now();
  sink->face = std::make_unique<KWLRTMPStreamerInterface>(server.url("ours"), 44100, width, height, bitRate, fps, 10.0f,
                                                          std::weak_ptr<StreamingCallbackListener>());
  H264HwEncoderImpl encoder;
  encoder.setDelegate(sink);
  encoder.initEncoder(width, height, bitRate, fps);
  auto aac = std::make_shared<AACEncoder>(44100.0f);
  aac->setDelegate(sink);
  aac->start();
  media::SyntheticCamera camera(width, height, fps);
  auto picture = std::make_shared<media::PixelBuffer>(width, height);
  for (int i = 0; i < frames; ++i) {
    camera.renderFrame(i, *picture);
    encoder.encodeSampleBuffer(*media::SampleBuffer::video(picture, static_cast<std::int64_t>(i) * 1'000'000 / fps));
    mic->allowUntil(static_cast<std::int64_t>(i + 1) * 44100 / fps);
  }
  encoder.shutdown();
  // Let the audio catch up with the video, then stop.
  while (sink->audioFrames < static_cast<long>(seconds) * 44100 / 1024 - 3) std::this_thread::yield();
  mic->finish();
  aac->stop();
  {
    std::lock_guard lock(sink->mutex);
    sink->face->closeStreamer();
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  getrusage(RUSAGE_SELF, &after);
  const double cpu = cpuSeconds(after) - cpuSeconds(before);
  const long allocations = gAllocations.load();
  const long calls = sink->videoFrames + sink->audioFrames;
  media::Microphone::setCurrent(nullptr);

  // ---- ffmpeg ----
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "exec ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=%dx%d:rate=%d "
                "-f lavfi -i sine=frequency=440:sample_rate=44100 -t %d "
                "-c:v libx264 -preset veryfast -tune zerolatency -profile:v main -b:v %d -g %d -bf 0 "
                "-threads 2 -x264-params slices=1:sliced-threads=0:force-cfr=0 "
                "-c:a aac -ac 1 -b:a 64k -f flv %s",
                width, height, fps, seconds, bitRate, 2 * fps, server.url("ffmpeg").c_str());
  const auto f0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage ff{};
  wait4(pid, &status, 0, &ff);
  const double ffWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - f0).count();
  server.stop();

  std::printf("\n%dx%d, %d fps, %d bit/s, %d s of media (%d frames)\n", width, height, fps, bitRate, seconds, frames);
  std::printf("  %-8s %12s %18s %14s %22s\n", "", "encoded fps", "CPU s / media s", "peak RSS MiB", "publisher allocs/frame");
  std::printf("  %-8s %12.1f %18.3f %14.1f %22.3f   (video %ld sent of %ld, audio %ld of %ld, %ld allocations)\n", "ours",
              frames / wall, cpu / seconds, after.ru_maxrss / 1024.0, calls ? static_cast<double>(allocations) / calls : 0.0,
              sink->videoSent.load(), sink->videoFrames.load(), sink->audioSent.load(), sink->audioFrames.load(), allocations);
  std::printf("  %-8s %12.1f %18.3f %14.1f %22s   (exit %d)\n", "ffmpeg", frames / ffWall, cpuSeconds(ff) / seconds,
              ff.ru_maxrss / 1024.0, "-", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("  CPU ratio ours / ffmpeg: %.2f\n", (cpu / seconds) / (cpuSeconds(ff) / seconds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6) return runOne(std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  const char* configs[][5] = {{"1280", "720", "30", "1048576", "20"}, {"640", "368", "15", "500000", "20"}};
  int rc = 0;
  for (const auto& c : configs) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/proc/self/exe", argv[0], c[0], c[1], c[2], c[3], c[4], static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
  }
  return rc;
}
