// filter_bench: the with-filter shape of the GPU chain as fast as it goes.
// For each size: a synthetic camera picture is uploaded, filtered, read back as BGRA and
// handed to a delegate; the next frame goes in when the delegate has it. Reports the
// median and 90th-percentile milliseconds per frame, the frames per second at the median,
// and the allocations per frame after warm-up (every malloc in the process, the GL driver's
// included, counted by the hooks below). Then the sustained rate: frames offered back to
// back, as a camera faster than the chain would.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "platform/media/PixelBuffer.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/media/gl/GLContext.h"
#include "platform/media/gl/GPUInput.h"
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
}  // namespace
extern "C" {
void* malloc(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gAllocatedBytes.fetch_add(static_cast<long long>(n), std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gAllocatedBytes.fetch_add(static_cast<long long>(n * size), std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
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

void run(int width, int height, int frames) {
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
  for (int i = 0; i < warmUp + frames; ++i) {
    if (i == warmUp) {
      allocationsAtStart = gAllocations.load();
      bytesAtStart = gAllocatedBytes.load();
      newAtStart = gNewCalls.load();
      newBytesAtStart = gNewBytes.load();
    }
    const auto& picture = pictures[static_cast<std::size_t>(i) % pictures.size()];
    const auto start = std::chrono::steady_clock::now();
    input->updateDataFromBytes(picture.baseAddress(), size, picture.bytesPerRow());
    input->processDataForTimestamp(i * 33'333);
    receiver->waitFor(i + 1);
    const auto end = std::chrono::steady_clock::now();
    if (i >= warmUp) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  const double allocations = double(gAllocations.load() - allocationsAtStart) / frames;
  const double bytes = double(gAllocatedBytes.load() - bytesAtStart) / frames;
  const double cxx = double(gNewCalls.load() - newAtStart) / frames;
  const double cxxBytes = double(gNewBytes.load() - newBytesAtStart) / frames;

  // Sustained: each frame is offered as soon as the input takes it (the upload waits for the
  // processing queue, so the previous hand-over is done and nothing is dropped); reading back
  // one frame overlaps filtering the next.
  const long long deliveredBefore = warmUp + frames;
  const auto sustainedStart = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    const auto& picture = pictures[static_cast<std::size_t>(i) % pictures.size()];
    input->updateDataFromBytes(picture.baseAddress(), size, picture.bytesPerRow());
    input->processDataForTimestamp((warmUp + frames + i) * 33'333);
  }
  receiver->waitFor(deliveredBefore + frames);
  const double sustainedMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sustainedStart).count() / frames;

  chain.removeGPUImageTargets();
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2], p90 = ms[ms.size() * 9 / 10];
  std::printf("%4dx%-4d  median %6.2f ms/frame  p90 %6.2f ms  %6.1f fps  mallocs/frame %5.1f (%7.0f bytes), of them C++ new %4.1f (%5.0f bytes)  dropped %lld\n",
              width, height, median, p90, 1000.0 / median, allocations, bytes, cxx, cxxBytes,
              static_cast<long long>(input->droppedFrameCount()));
  std::printf("%4dx%-4d  sustained %6.2f ms/frame  %6.1f fps  (frames offered back to back)  dropped %lld\n", width,
              height, sustainedMs, 1000.0 / sustainedMs, static_cast<long long>(input->droppedFrameCount()));
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  std::string why;
  if (!media::GLContext::available(&why)) {
    std::fprintf(stderr, "filter_bench: no GL: %s\n", why.c_str());
    return 1;
  }
  std::printf("renderer: %s, %d frames per size after 10 warm-up frames\n", media::GLContext::rendererName().c_str(),
              frames);
  run(640, 480, frames);
  run(1280, 720, frames);
  return 0;
}
