// Every decode path over the hostile pictures of the picture audits and the costliest ones
// the decoders' bounds still let through, each made in memory (all under 10 MB): the time
// and the rise of the process's peak resident memory of each path, and what it made or why
// it refused; the time is the thread's CPU time beside the wall time, as a loaded machine
// stretches the latter. The paths: the general decoder (downloaded pictures), the still decoder whole
// and at 1/8, the network's (the animation budget of downloaded pictures; then turned into
// images, as RemoteImage does off the main thread), and the picker's three reads (the crop
// area's picture, a grid thumbnail and the zoom-1 crop, the largest square in the middle,
// cut from the source).
// Each path runs `rounds` times in a row (the first pays for memory the process has not
// touched before): the CPU time's median and range and the first round's, the medians of
// the kernel and wall times, the most page faults and the highest peak rise.
//   image_bounds_bench [only-cases-whose-name-contains] [rounds]   (default: every case, 3)
#include <libheif/heif.h>
#include <png.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/net/ImageDecoder.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureFile.h"
#include "tests/net/HostileImages.h"

namespace {

namespace fs = std::filesystem;

long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  }
  return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// This thread's kernel time (mostly the page faults of memory touched for the first time)
// and its minor faults so far.
struct KernelShare {
  double ms = 0;
  long faults = 0;
};
KernelShare threadKernel() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return {u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3, u.ru_minflt};
}

// A HEIF of the pattern (x265 at its fastest preset), optionally stating another size in
// every 'ispe' box; empty when this libheif has no HEVC encoder.
std::string heif(int width, int height, int statedWidth = 0, int statedHeight = 0) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code != heif_error_Ok) return {};
  heif_encoder_set_lossy_quality(encoder, 60);
  heif_encoder_set_parameter(encoder, "preset", "ultrafast");
  heif_image* image = nullptr;
  heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = imagetest::patternAt(x, y);
      std::uint8_t* d = plane + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
      d[0] = static_cast<std::uint8_t>(p >> 24), d[1] = static_cast<std::uint8_t>(p >> 16), d[2] = static_cast<std::uint8_t>(p >> 8);
    }
  }
  heif_context_encode_image(context.get(), image, encoder, nullptr, nullptr);
  heif_image_release(image);
  heif_encoder_release(encoder);
  std::string out;
  heif_writer writer{1, [](heif_context*, const void* data, std::size_t size, void* userdata) {
                       static_cast<std::string*>(userdata)->append(static_cast<const char*>(data), size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                     }};
  heif_context_write(context.get(), &writer, &out);
  for (std::size_t at = out.find("ispe"); statedWidth > 0 && at != std::string::npos; at = out.find("ispe", at + 4)) {
    for (int i = 0; i < 4; ++i) {
      out[at + 8 + static_cast<std::size_t>(i)] = static_cast<char>((statedWidth >> (24 - 8 * i)) & 0xFF);
      out[at + 12 + static_cast<std::size_t>(i)] = static_cast<char>((statedHeight >> (24 - 8 * i)) & 0xFF);
    }
  }
  return out;
}

struct Case {
  const char* name;
  std::function<std::string()> make;
};

std::string outcome(const foundation::Result<net::DecodedImage>& r) {
  if (!r.ok()) return "refused: " + r.error().message;
  return std::to_string(r->width) + "x" + std::to_string(r->height) +
         (r->frames.size() > 1 ? ", " + std::to_string(r->frames.size()) + " frames" : "");
}

std::string outcome(const foundation::Result<std::shared_ptr<const ui::Image>>& r) {
  if (!r.ok()) return "refused: " + r.error().message;
  return std::to_string(r.value()->pixelWidth()) + "x" + std::to_string(r.value()->pixelHeight());
}

std::string outcome(const foundation::Result<ui::Picture>& r) {
  if (!r.ok()) return "refused: " + r.error().message;
  return std::to_string(r->image->pixelWidth()) + "x" + std::to_string(r->image->pixelHeight());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path dir = fs::temp_directory_path() / ("image_bounds_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("%s\n", bench::machineLine().c_str());
  using imagetest::GifFrame;
  const std::vector<Case> cases{
      {"GIF 1x1 canvas, one 46000x46000 frame", [] { return imagetest::gif(1, 1, {{0, 0, 46000, 46000, 1}}); }},
      {"GIF 1x1 canvas, three 16384x2441 frames", [] {
         return imagetest::gif(1, 1, {{0, 0, 16384, 2441, 1}, {0, 0, 16384, 2441, 2}, {0, 0, 16384, 2441, 3}});
       }},
      {"GIF 16x16 canvas, first frame 16384x2441", [] { return imagetest::gif(16, 16, {{0, 0, 16384, 2441, 1}}); }},
      {"GIF 4096x2048 canvas, seven full frames", [] {
         return imagetest::gif(4096, 2048, std::vector<GifFrame>(7, GifFrame{0, 0, 4096, 2048, 2}));
       }},
      {"PNG 16384x16384 1-bit", [] { return imagetest::png(16384, 16384, 1, PNG_COLOR_TYPE_GRAY, false, nullptr); }},
      {"PNG 16384x7812 16-bit RGBA", [] {
         return imagetest::png(16384, 7812, 16, PNG_COLOR_TYPE_RGB_ALPHA, false, nullptr);
       }},
      {"PNG 8000x8000 RGBA", [] { return imagetest::png(8000, 8000, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, nullptr); }},
      {"PNG 6320x6320 RGBA", [] { return imagetest::png(6320, 6320, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, nullptr); }},
      {"PNG 6000x6000 interlaced RGBA", [] {
         return imagetest::png(6000, 6000, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, nullptr);
       }},
      {"WebP lossy alpha claiming 16383x16383", [] {
         return imagetest::withWebpSize(imagetest::webp(32, 32, true), 16383, 16383);
       }},
      {"WebP lossy alpha 11000x11000", [] { return imagetest::webp(11000, 11000, true, true); }},
      {"JPEG progressive 4:4:4 6000x8000", [] { return imagetest::jpeg(6000, 8000, false, true, 0, true); }},
      {"JPEG progressive 4:2:0 6000x8000", [] { return imagetest::jpeg(6000, 8000, true, true, 0, true); }},
      {"JPEG progressive 4:4:4 7300x5479", [] { return imagetest::jpeg(7300, 5479, false, true, 0, true); }},
      {"JPEG grey 100 scans 6400x6250", [] { return imagetest::jpeg(6400, 6250, false, true, 100, true); }},
      {"JPEG baseline 4:2:0 12000x10666", [] { return imagetest::jpeg(12000, 10666, true, false, 0, true); }},
      // What the third look found: text chunks no header bound sees, animations within the
      // still bounds, a canvas far larger than its one pixel, a tall lossy WebP with alpha.
      {"PNG 1x1 with 100 zTXt chunks of 7.9 MB", [] {
         return imagetest::withPngTextChunks(imagetest::png(1, 1, 8, PNG_COLOR_TYPE_GRAY, false, nullptr), 100, 7900000);
       }},
      {"PNG 1x1 with 999 zTXt chunks of 7.9 MB", [] {
         return imagetest::withPngTextChunks(imagetest::png(1, 1, 8, PNG_COLOR_TYPE_GRAY, false, nullptr), 999, 7900000);
       }},
      {"GIF 250x250, 1000 full frames", [] {
         std::vector<GifFrame> frames;
         for (int i = 0; i < 1000; ++i) frames.push_back(GifFrame{0, 0, 250, 250, 1 + i % 3});
         return imagetest::gif(250, 250, frames);
       }},
      {"GIF 1500x1500, 50 full frames", [] {
         std::vector<GifFrame> frames;
         for (int i = 0; i < 50; ++i) frames.push_back(GifFrame{0, 0, 1500, 1500, 1 + i % 3});
         return imagetest::gif(1500, 1500, frames);
       }},
      {"GIF 6324x6324 canvas, one pixel", [] { return imagetest::gif(6324, 6324, {{3000, 3000, 1, 1, 1}}); }},
      {"WebP lossy alpha 1500x2000", [] { return imagetest::webp(1500, 2000, true); }},
      {"HEIF 4000x3000", [] { return heif(4000, 3000); }},
      {"HEIF 5600x4200", [] { return heif(5600, 4200); }},
      {"HEIF 6000x8000 stating 100x100", [] { return heif(6000, 8000, 100, 100); }},
      {"HEIF 4000x3000 stating 1000x750", [] { return heif(4000, 3000, 1000, 750); }},
  };
  for (const auto& c : cases) {
    if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
    const std::string bytes = c.make();
    const std::string path = (dir / "picture").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::printf("%s: %zu KB\n", c.name, bytes.size() / 1024);
    auto header = net::readImageHeader(bytes);
    const int w = header.ok() ? header->width : 0, h = header.ok() ? header->height : 0;
    const int side = std::min(w, h);
    const std::vector<std::pair<const char*, std::function<std::string()>>> paths{
        {"decodeImage", [&] { return outcome(net::decodeImage(bytes)); }},
        // What the image downloader does, then what RemoteImage does off the main thread.
        {"network", [&] { return outcome(net::decodeImage(bytes, net::kNetworkBudget)); }},
        {"network + images", [&] {
           auto decoded = net::decodeImage(bytes, net::kNetworkBudget);
           if (!decoded.ok()) return outcome(decoded);
           std::vector<std::shared_ptr<const ui::Image>> frames;
           for (const auto& f : decoded->frames) frames.push_back(ui::Image::fromRGBA(decoded->width, decoded->height, f.rgba.data()));
           return outcome(decoded) + " as " + std::to_string(frames.size()) + " images";
         }},
        {"still, whole", [&] { return outcome(net::decodeStillImage(bytes, net::StillOptions{})); }},
        {"still at 1/8", [&] { return outcome(net::decodeStillImage(bytes, net::StillOptions{1})); }},
        {"picker: crop area", [&] {
           return outcome(ui::loadPicture(path, ui::PictureFit{8192, 1500}));
         }},
        {"picker: grid thumbnail", [&] {
           return outcome(ui::loadPicture(path, ui::PictureFit{4096, 186}));
         }},
        {"picker: zoom-1 crop", [&] {
           return outcome(ui::loadPictureRegion(path, ui::Rect((w - side) / 2.0, (h - side) / 2.0, side, side)));
         }},
    };
    for (const auto& [name, body] : paths) {
      std::vector<double> cpu, kernel, wall;
      double firstCpu = 0, riseMiB = 0;
      long faults = 0;
      std::string made;
      for (int round = 0; round < rounds; ++round) {
        resetPeak();
        const long before = statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        const KernelShare kernelStart = threadKernel();
        made = body();
        cpu.push_back(threadCpuMs() - cpuStart);
        const KernelShare kernelEnd = threadKernel();
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        kernel.push_back(kernelEnd.ms - kernelStart.ms);
        faults = std::max(faults, kernelEnd.faults - kernelStart.faults);
        riseMiB = std::max(riseMiB, (statusKiB("VmHWM") - before) / 1024.0);
        if (round == 0) firstCpu = cpu.back();
      }
      std::printf("  %-22s cpu ms %s, the first %.0f (kernel %.0f, %ldk faults; wall %.0f) %4.0f MiB  %s\n", name,
                  bench::describe(bench::spreadOf(cpu), "%.0f").c_str(), firstCpu, bench::spreadOf(kernel).median,
                  faults / 1000, bench::spreadOf(wall).median, riseMiB, made.c_str());
      std::fflush(stdout);
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
