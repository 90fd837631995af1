// filter_bench: the with-filter shape of the GPU chain as fast as it goes.
// For each size: a synthetic camera picture is uploaded, filtered, read back as BGRA and
// handed to a delegate; the next frame goes in when the delegate has it. Reports the
// median and 90th-percentile milliseconds per frame, the frames per second at the median,
// the process's CPU milliseconds per frame (all threads: the GL driver renders on the CPU,
// on as many threads as there are cores, so on a busy machine the wall time mostly
// measures the other load and the CPU time is the steadier figure), and the allocations per
// frame after warm-up (every malloc in the process, the GL driver's included, counted by
// the hooks below). Then the sustained rate: frames offered back to back, as a camera
// faster than the chain would. Rounds alternate the two sizes (which goes first
// alternates too); the summary gives the median and range over the rounds of each figure.
// Goal at 1280x720: 10 ms per frame (median).
// Beside it, the real-time filter engine with beauty on (its blur pyramid of three stages and
// the post-process pass), one frame at a time on its queue: picture uploaded, rendered into
// the output and read back. It draws the post-process pass only for inputs up to 649 pixels
// wide, so at 1280x720 it runs the pyramid alone; 640x480 into 640x360 is its camera's shape.
// Goal: within 1.2x of the chain at the same size, no picture-sized allocation per frame.
// Beside them, the same filter on the processor (media::CPUBeautyFilter, what the recorder
// runs where the GL renderer is a software rasteriser): the picture filtered into a pooled
// picture on one thread, alone and then with the recorder's upload of the filtered picture
// to the preview's GL input; CPU ms per frame side by side with the GL chain's.
// Goal at 1280x720: at most 8 CPU ms per frame.
// Usage: filter_bench [frames=200] [rounds=5]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>
#include <sys/resource.h>

#include "bench/support/BenchReport.h"
#include "platform/media/CPUBeautyFilter.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/PixelBufferPool.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GPUInput.h"
#include "platform/foundation/DispatchQueue.h"
#include "streaming/filterengine/KarvoRealTimeProcessor.h"
#include "streaming/filters/KWLGPUImageBeautyFilter.h"
#include "streaming/filters/KWLGPUImageChain.h"
#include "streaming/filters/KWLGPUImageRawDataInput.h"
#include "streaming/filters/KWLGPUImageVideoOutput.h"
#include "streaming/filters/KWLGPUImageVideoOutputDelegate.h"

// ---- allocation counting: wraps glibc's allocator for the whole process ----
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}
namespace {
std::atomic<long long> gAllocations{0};
std::atomic<long long> gAllocatedBytes{0};
std::atomic<long long> gLargestAllocation{0};
void noteSize(std::size_t n) {
  long long seen = gLargestAllocation.load(std::memory_order_relaxed);
  while (static_cast<long long>(n) > seen &&
         !gLargestAllocation.compare_exchange_weak(seen, static_cast<long long>(n), std::memory_order_relaxed)) {
  }
}
}  // namespace
extern "C" {
void* malloc(std::size_t n) {
  noteSize(n);
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gAllocatedBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  noteSize(n * size);
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gAllocatedBytes.fetch_add(static_cast<long long>(n * size), std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  noteSize(n);
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gAllocatedBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gAllocatedBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gAllocatedBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  *out = __libc_memalign(alignment, n);
  return *out ? 0 : 12;
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
}

// C++ allocations (ours and the standard library's; the GL driver is C) counted apart.
// The replacement new takes its memory from malloc, so free is its matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<long long> gNewCalls{0};
std::atomic<long long> gNewBytes{0};
}
void* operator new(std::size_t n) {
  gNewCalls.fetch_add(1, std::memory_order_relaxed);
  gNewBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  if (void* p = malloc(n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, std::size_t) noexcept { free(p); }

namespace {

// The preview's place in the shape; takes nothing, so only the encoder's path is measured.
class NullPreview : public media::GPUInput {
 public:
  void newFrameReadyAtTime(std::int64_t, int) override {}
  void setInputFramebuffer(std::shared_ptr<media::GPUFramebuffer>, int) override {}
  void setInputSize(media::GPUSize, int) override {}
  void setInputRotation(media::GPURotationMode, int) override {}
};

class Receiver : public KWLGPUImageVideoOutputDelegate {
 public:
  void dataOutput(std::shared_ptr<media::SampleBuffer> sample) override {
    // Touch the picture as an encoder would begin to.
    volatile std::uint8_t first = sample->pixelBuffer->baseAddress()[0];
    (void)first;
    sample.reset();
    std::lock_guard lock(mutex_);
    ++received_;
    cv_.notify_one();
  }
  void waitFor(long long count) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return received_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long long received_ = 0;
};

double processCpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

struct Figures {
  double median = 0, p90 = 0, cpu = 0, sustained = 0, sustainedCpu = 0, mallocs = 0, bytes = 0, cxx = 0, cxxBytes = 0;
  long long dropped = 0;
};

Figures run(int width, int height, int frames) {
  const media::GPUSize size{double(width), double(height)};
  media::SyntheticCamera camera(width, height, 30);
  std::vector<media::PixelBuffer> pictures;
  pictures.reserve(8);
  for (int i = 0; i < 8; ++i) {
    pictures.emplace_back(width, height);
    camera.renderFrame(i, pictures.back());
  }
  auto input = std::make_shared<KWLGPUImageRawDataInput>(size);
  auto filter = std::make_shared<KWLGPUImageBeautyFilter>();
  auto output = std::make_shared<KWLGPUImageVideoOutput>(size);
  auto receiver = std::make_shared<Receiver>();
  output->setDelegate(receiver);
  KWLGPUImageChain chain(input, filter, output, std::make_shared<NullPreview>(), true);
  chain.addGPUImageTargetsWithFilter();

  const int warmUp = 10;
  std::vector<double> ms;
  long long allocationsAtStart = 0, bytesAtStart = 0, newAtStart = 0, newBytesAtStart = 0;
  double cpuAtStart = 0;
  for (int i = 0; i < warmUp + frames; ++i) {
    if (i == warmUp) {
      allocationsAtStart = gAllocations.load();
      bytesAtStart = gAllocatedBytes.load();
      newAtStart = gNewCalls.load();
      newBytesAtStart = gNewBytes.load();
      cpuAtStart = processCpuMs();
    }
    const auto& picture = pictures[static_cast<std::size_t>(i) % pictures.size()];
    const auto start = std::chrono::steady_clock::now();
    input->updateDataFromBytes(picture.baseAddress(), size, picture.bytesPerRow());
    input->processDataForTimestamp(i * 33'333);
    receiver->waitFor(i + 1);
    const auto end = std::chrono::steady_clock::now();
    if (i >= warmUp) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  Figures f;
  f.cpu = (processCpuMs() - cpuAtStart) / frames;
  f.mallocs = double(gAllocations.load() - allocationsAtStart) / frames;
  f.bytes = double(gAllocatedBytes.load() - bytesAtStart) / frames;
  f.cxx = double(gNewCalls.load() - newAtStart) / frames;
  f.cxxBytes = double(gNewBytes.load() - newBytesAtStart) / frames;

  // Sustained: each frame is offered as soon as the input takes it (the upload waits for the
  // processing queue, so the previous hand-over is done and nothing is dropped); reading back
  // one frame overlaps filtering the next.
  const long long deliveredBefore = warmUp + frames;
  const double sustainedCpuStart = processCpuMs();
  const auto sustainedStart = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    const auto& picture = pictures[static_cast<std::size_t>(i) % pictures.size()];
    input->updateDataFromBytes(picture.baseAddress(), size, picture.bytesPerRow());
    input->processDataForTimestamp((warmUp + frames + i) * 33'333);
  }
  receiver->waitFor(deliveredBefore + frames);
  f.sustained =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sustainedStart).count() / frames;
  f.sustainedCpu = (processCpuMs() - sustainedCpuStart) / frames;

  chain.removeGPUImageTargets();
  std::sort(ms.begin(), ms.end());
  f.median = ms[ms.size() / 2];
  f.p90 = ms[ms.size() * 9 / 10];
  f.dropped = static_cast<long long>(input->droppedFrameCount());
  std::printf("    %4dx%-4d  median %6.2f ms/frame  p90 %6.2f ms  %6.1f fps  CPU %6.2f ms/frame  mallocs/frame %5.1f "
              "(%7.0f bytes), of them C++ new %4.1f (%5.0f bytes)  dropped %lld\n",
              width, height, f.median, f.p90, 1000.0 / f.median, f.cpu, f.mallocs, f.bytes, f.cxx, f.cxxBytes, f.dropped);
  std::printf("    %4dx%-4d  sustained %6.2f ms/frame  %6.1f fps  CPU %6.2f ms/frame  (frames offered back to back)\n",
              width, height, f.sustained, 1000.0 / f.sustained, f.sustainedCpu);
  std::fflush(stdout);
  return f;
}

void summarise(int width, int height, const std::vector<Figures>& rounds, double goalMs) {
  auto spread = [&](double Figures::*field) {
    std::vector<double> v;
    for (const auto& f : rounds) v.push_back(f.*field);
    return bench::spreadOf(v);
  };
  const auto median = spread(&Figures::median);
  std::printf("%4dx%-4d  median ms/frame %s", width, height, bench::describe(median, "%.2f").c_str());
  if (goalMs > 0) std::printf(" (goal %.0f: %s)", goalMs, median.median <= goalMs ? "met" : "missed");
  std::printf("\n           CPU ms/frame %s, p90 ms %s\n", bench::describe(spread(&Figures::cpu), "%.2f").c_str(),
              bench::describe(spread(&Figures::p90), "%.2f").c_str());
  std::printf("           sustained ms/frame %s, its CPU ms/frame %s\n",
              bench::describe(spread(&Figures::sustained), "%.2f").c_str(),
              bench::describe(spread(&Figures::sustainedCpu), "%.2f").c_str());
  std::printf("           mallocs/frame %s, C++ new/frame %s\n", bench::describe(spread(&Figures::mallocs), "%.1f").c_str(),
              bench::describe(spread(&Figures::cxx), "%.1f").c_str());
}


struct CpuFigures {
  double median = 0, cpu = 0, mallocs = 0;
};

// The processor's filter, one frame after another on this thread; with `upload`, each
// filtered picture then goes to a GL input whose only target is a preview that takes it
// (the recorder's shape when it filters on the processor).
CpuFigures runCpu(int width, int height, int frames, bool upload) {
  const media::GPUSize size{double(width), double(height)};
  media::SyntheticCamera camera(width, height, 30);
  std::vector<media::PixelBuffer> pictures;
  pictures.reserve(8);
  for (int i = 0; i < 8; ++i) {
    pictures.emplace_back(width, height);
    camera.renderFrame(i, pictures.back());
  }
  media::CPUBeautyFilter filter(KWLGPUImageBeautyFilter::paramsForBeautyLevel(4), {1.0f / 240, 1.0f / 320});
  media::PixelBufferPool pool(width, height);
  std::shared_ptr<KWLGPUImageRawDataInput> input;
  if (upload) {
    input = std::make_shared<KWLGPUImageRawDataInput>(size);
    input->addTarget(std::make_shared<NullPreview>());
  }
  const int warmUp = 10;
  std::vector<double> ms;
  long long allocationsAtStart = 0;
  double cpuAtStart = 0;
  for (int i = 0; i < warmUp + frames; ++i) {
    if (i == warmUp) {
      allocationsAtStart = gAllocations.load();
      cpuAtStart = processCpuMs();
    }
    const auto& picture = pictures[static_cast<std::size_t>(i) % pictures.size()];
    const auto start = std::chrono::steady_clock::now();
    auto out = pool.create();
    filter.filter(picture, *out);
    if (input) {
      input->updateDataFromBytes(out->baseAddress(), size, out->bytesPerRow());
      input->processDataForTimestamp(i * 33'333);
    }
    const auto end = std::chrono::steady_clock::now();
    if (i >= warmUp) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  if (input) {
    // The last hand-over to the preview finishes on the processing queue.
    while (input->isHandOverPending()) std::this_thread::yield();
    input->removeAllTargets();
  }
  CpuFigures f;
  f.cpu = (processCpuMs() - cpuAtStart) / frames;
  f.mallocs = double(gAllocations.load() - allocationsAtStart) / frames;
  std::sort(ms.begin(), ms.end());
  f.median = ms[ms.size() / 2];
  std::printf("    processor%s %4dx%-4d  median %6.2f ms/frame  CPU %6.2f ms/frame  mallocs/frame %5.1f\n",
              upload ? " + preview upload" : "", width, height, f.median, f.cpu, f.mallocs);
  std::fflush(stdout);
  return f;
}

void summariseSideBySide(int width, int height, const std::vector<Figures>& chain, const std::vector<CpuFigures>& alone,
                         const std::vector<CpuFigures>& withUpload, double goalMs) {
  std::vector<double> chainCpu, aloneCpu, uploadCpu, aloneMedian;
  for (const auto& f : chain) chainCpu.push_back(f.cpu);
  for (const auto& f : alone) {
    aloneCpu.push_back(f.cpu);
    aloneMedian.push_back(f.median);
  }
  for (const auto& f : withUpload) uploadCpu.push_back(f.cpu);
  const auto a = bench::spreadOf(aloneCpu);
  std::printf("%4dx%-4d  CPU ms/frame: GL chain %s | processor %s", width, height,
              bench::describe(bench::spreadOf(chainCpu), "%.2f").c_str(), bench::describe(a, "%.2f").c_str());
  if (goalMs > 0) std::printf(" (goal %.0f: %s)", goalMs, a.median <= goalMs ? "met" : "missed");
  std::printf("\n           processor with the preview's upload %s; processor median ms/frame %s\n",
              bench::describe(bench::spreadOf(uploadCpu), "%.2f").c_str(),
              bench::describe(bench::spreadOf(aloneMedian), "%.2f").c_str());
}


struct EngineFigures {
  double median = 0, cpu = 0, mallocs = 0, bytes = 0, largest = 0;
};

EngineFigures runEngine(int width, int height, int outWidth, int outHeight, int frames) {
  media::SyntheticCamera camera(width, height, 30);
  std::vector<std::shared_ptr<media::PixelBuffer>> pictures;
  for (int i = 0; i < 8; ++i) {
    pictures.push_back(std::make_shared<media::PixelBuffer>(width, height));
    camera.renderFrame(i, *pictures.back());
  }
  KarvoRealTimeProcessor processor(2, nullptr);
  processor.setBeauty(4);
  media::PixelBuffer output(outWidth, outHeight);
  media::SampleBuffer sample;
  sample.kind = media::SampleBuffer::Kind::Video;
  const int warmUp = 10;
  std::vector<double> ms;
  long long allocationsAtStart = 0, bytesAtStart = 0;
  double cpuAtStart = 0;
  for (int i = 0; i < warmUp + frames; ++i) {
    if (i == warmUp) {
      allocationsAtStart = gAllocations.load();
      bytesAtStart = gAllocatedBytes.load();
      gLargestAllocation.store(0);
      cpuAtStart = processCpuMs();
    }
    sample.pixelBuffer = pictures[static_cast<std::size_t>(i) % pictures.size()];
    const auto start = std::chrono::steady_clock::now();
    processor.queue().sync([&] {
      processor.effectPixelBuffer(sample, output, false, 1, 0);
      // Wait for the GPU as the read-back does when the pass is drawn.
      if (!processor.lastFrameDrewPostProcess()) glFinish();
    });
    const auto end = std::chrono::steady_clock::now();
    if (i >= warmUp) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  EngineFigures f;
  f.cpu = (processCpuMs() - cpuAtStart) / frames;
  f.mallocs = double(gAllocations.load() - allocationsAtStart) / frames;
  f.bytes = double(gAllocatedBytes.load() - bytesAtStart) / frames;
  f.largest = double(gLargestAllocation.load());
  std::sort(ms.begin(), ms.end());
  f.median = ms[ms.size() / 2];
  std::printf("    engine %4dx%-4d -> %4dx%-4d  median %6.2f ms/frame  CPU %6.2f ms/frame  mallocs/frame %5.1f "
              "(%7.0f bytes, largest %.0f; a picture is %d)%s\n",
              width, height, outWidth, outHeight, f.median, f.cpu, f.mallocs, f.bytes, f.largest, outWidth * outHeight * 4,
              processor.lastFrameDrewPostProcess() ? "" : "  (blur pyramid only: input wider than 649)");
  std::fflush(stdout);
  return f;
}

void summariseEngine(const char* shape, const std::vector<EngineFigures>& rounds, const std::vector<Figures>& chain) {
  std::vector<double> median, mallocs, bytes, chainMedian;
  for (const auto& f : rounds) {
    median.push_back(f.median);
    mallocs.push_back(f.mallocs);
    bytes.push_back(f.bytes);
  }
  for (const auto& f : chain) chainMedian.push_back(f.median);
  const auto m = bench::spreadOf(median);
  const double ratio = m.median / bench::spreadOf(chainMedian).median;
  std::printf("engine %s  median ms/frame %s, %.2fx the chain (goal 1.2x: %s)\n", shape,
              bench::describe(m, "%.2f").c_str(), ratio, ratio <= 1.2 ? "met" : "missed");
  std::printf("           mallocs/frame %s, bytes/frame %s\n", bench::describe(bench::spreadOf(mallocs), "%.1f").c_str(),
              bench::describe(bench::spreadOf(bytes), "%.0f").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::string why;
  if (!media::GLContext::available(&why)) {
    std::fprintf(stderr, "filter_bench: no GL: %s\n", why.c_str());
    return 1;
  }
  std::printf("renderer: %s, %d frames per size and round after 10 warm-up frames, %d alternated rounds\n",
              media::GLContext::rendererName().c_str(), frames, rounds);
  std::printf("%s\n", bench::machineLine().c_str());
  std::vector<Figures> small, large;
  std::vector<EngineFigures> engineSmall, engineLarge;
  std::vector<CpuFigures> cpuSmall, cpuLarge, uploadSmall, uploadLarge;
  for (int round = 0; round < rounds; ++round) {
    std::printf("  round %d\n", round + 1);
    if (round % 2 == 0) {
      small.push_back(run(640, 480, frames));
      large.push_back(run(1280, 720, frames));
      engineSmall.push_back(runEngine(640, 480, 640, 360, frames));
      engineLarge.push_back(runEngine(1280, 720, 1280, 720, frames));
      cpuSmall.push_back(runCpu(640, 480, frames, false));
      cpuLarge.push_back(runCpu(1280, 720, frames, false));
      uploadSmall.push_back(runCpu(640, 480, frames, true));
      uploadLarge.push_back(runCpu(1280, 720, frames, true));
    } else {
      uploadLarge.push_back(runCpu(1280, 720, frames, true));
      uploadSmall.push_back(runCpu(640, 480, frames, true));
      cpuLarge.push_back(runCpu(1280, 720, frames, false));
      cpuSmall.push_back(runCpu(640, 480, frames, false));
      engineLarge.push_back(runEngine(1280, 720, 1280, 720, frames));
      engineSmall.push_back(runEngine(640, 480, 640, 360, frames));
      large.push_back(run(1280, 720, frames));
      small.push_back(run(640, 480, frames));
    }
  }
  summarise(640, 480, small, 0);
  summarise(1280, 720, large, 10);
  summariseEngine("640x480 -> 640x360", engineSmall, small);
  summariseEngine("1280x720 (pyramid only)", engineLarge, large);
  std::printf("The GL chain and the processor side by side:\n");
  summariseSideBySide(640, 480, small, cpuSmall, uploadSmall, 0);
  summariseSideBySide(1280, 720, large, cpuLarge, uploadLarge, 8);
  std::printf("%s\n", bench::machineLine().c_str());
  return 0;
}
