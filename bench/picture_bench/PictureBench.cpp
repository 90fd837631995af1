// Opening large pictures as the photo picker does, with their cost: a 48-megapixel camera
// JPEG (6000 x 8000) read for the crop area (its shorter side covering 1500 pixels, the
// crop area of a 375-point screen at scale 2 and zoom 2), its grid thumbnail (186 x 186
// pixels), the crop at zoom 1 cut from the source at full resolution (6000 x 5936), and a
// large animated GIF (1500 x 1500, 50 frames) read as a still; for comparison, the GIF
// decoded frame by frame as the general image decoder does: its 50 composited canvases
// (450 MB) are beyond the decoder's memory bound, so that case reports the refusal, found
// from the file's blocks before any frame is decoded, and its cost. The pictures are made with
// ImageMagick in a temporary folder. For each case: the time (median and range over the
// rounds) and the rise of the process's peak resident memory over what it held before
// (the peak is reset between cases through /proc/self/clear_refs).
//   picture_bench [rounds]   (default 5)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/net/ImageDecoder.h"
#include "platform/ui/Image.h"
#include "platform/ui/PictureFile.h"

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

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  const char* name;
  int rounds;
  std::function<std::string()> body;  // what it made, for the report; "" on failure
};

// A case whose picture the decoder must refuse for a bound: its report is the refusal.
std::string refusal(const foundation::Result<net::DecodedImage>& decoded) {
  if (decoded.ok()) return "";
  const bool bound = decoded.error().code == static_cast<int>(net::ImageErrorCode::tooLarge);
  return bound ? "refused as expected (" + decoded.error().message + ")" : "";
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path dir = fs::temp_directory_path() / ("picture_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string jpeg = (dir / "camera48.jpg").string(), gif = (dir / "anim.gif").string();
  std::printf("making the pictures in %s ...\n", dir.c_str());
  // The GIF: a picture and 49 copies each moved 30 pixels further, so every frame differs.
  std::string frames;
  for (int i = 0; i < 49; ++i) frames += " '(' +clone -roll +30+0 ')'";
  const std::string base = (dir / "base.gif").string();
  if (!run("convert -size 1500x2000 -seed 7 plasma:fractal -resize 6000x8000! -quality 90 '" + jpeg + "'") ||
      !run("convert -size 1500x1500 gradient:red-blue -fill yellow -draw 'circle 750,750 750,300' -colors 32 '" + base +
           "'") ||
      !run("convert '" + base + "'" + frames + " -set delay 8 -loop 0 '" + gif + "'")) {
    std::fprintf(stderr, "ImageMagick could not make the pictures\n");
    return 1;
  }
  std::printf("%s: %ld KB; %s: %ld KB\n", jpeg.c_str(), static_cast<long>(fs::file_size(jpeg) / 1024), gif.c_str(),
              static_cast<long>(fs::file_size(gif) / 1024));
  std::printf("%s\n", bench::machineLine().c_str());

  auto describeImage = [](const std::shared_ptr<const ui::Image>& image) {
    return image ? std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()) : std::string();
  };
  const std::vector<Case> cases{
      {"48 MP JPEG for the crop area", rounds,
       [&] {
         auto p = ui::loadPicture(jpeg, ui::PictureFit{8192, 1500});
         return p.ok() ? describeImage(p->image) : "";
       }},
      {"48 MP JPEG grid thumbnail", rounds,
       [&] {
         auto p = ui::loadPicture(jpeg, ui::PictureFit{4096, 186});
         return p.ok() ? describeImage(ui::aspectFillImage(*p->image, 186, 186)) : "";
       }},
      {"48 MP JPEG crop at zoom 1 from the source", rounds,
       [&] {
         auto c = ui::loadPictureRegion(jpeg, ui::Rect(0, 1500, 6000, 5936));
         return c.ok() ? describeImage(c.value()) : "";
       }},
      {"animated GIF as a still", rounds,
       [&] {
         auto p = ui::loadPicture(gif, ui::PictureFit{8192, 1500});
         return p.ok() ? describeImage(p->image) : "";
       }},
      {"animated GIF, every frame (general decoder)", rounds, [&] { return refusal(net::decodeImage(readAll(gif))); }},
  };
  for (const auto& c : cases) {
    std::vector<double> ms, riseMiB;
    std::string made;
    for (int i = 0; i < c.rounds; ++i) {
      resetPeak();
      const long before = statusKiB("VmRSS");
      const auto start = std::chrono::steady_clock::now();
      made = c.body();
      const auto end = std::chrono::steady_clock::now();
      const long peak = statusKiB("VmHWM");
      ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      riseMiB.push_back((peak - before) / 1024.0);
      if (made.empty()) break;
    }
    std::printf("%-44s time ms %s; peak RSS rise MiB %s; %s\n", c.name, bench::describe(bench::spreadOf(ms), "%.0f").c_str(),
                bench::describe(bench::spreadOf(riseMiB), "%.0f").c_str(), made.empty() ? "FAILED" : made.c_str());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
