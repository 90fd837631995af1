// The photo picker at 375 x 667, scale 2, with large photos in its pictures folder: each is
// chosen in turn, and the main run loop is turned (its ready tasks, then the window laid out
// and drawn, as the window host does each frame) until the crop area shows it. For each
// photo: the longest turn, the number of turns, and the time from the choice to the photo
// shown, over the rounds. The photos (each under 10 MB): a 12-megapixel phone photo's size, a
// 48-megapixel progressive 4:2:0 JPEG, a 40-megapixel progressive 4:4:4 one, a 36-megapixel
// interlaced PNG and a 40-megapixel RGBA PNG (the most rows a PNG may inflate), made in
// memory in a temporary folder. Then, for each, "next" as the avatar screen makes it: the
// crop cut and uploaded, with the longest turn until the JPEG is encoded (off the main
// thread) and sent; and a pinch's frames: the crop area zoomed from 1 to 2 and back by
// twentieths, a frame drawn at each zoom (the longest).
//   picker_turn_bench [rounds]   (default 3)
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/core/KWLResourceBundle.h"
#include "bench/support/BenchReport.h"
#include "photos/KWLPhotoEditView.h"
#include "photos/KWLPhotoLoader.h"
#include "photos/KWLPhotoPickerController.h"
#include "photos/KWLPhotoUpload.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/net/HostileImages.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

struct Photo {
  const char* name;
  std::string file;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path dir = fs::temp_directory_path() / ("picker_turn_bench." + std::to_string(::getpid()));
  fs::create_directories(dir);
  KWLResourceBundle::setResourcesDirectory(std::string(KWL_SOURCE_DIR) + "/resources");
  ui::Screen::main().setSize({375, 667});
  std::printf("%s\n", bench::machineLine().c_str());
  std::vector<Photo> photos{
      {"JPEG baseline 4:2:0 3000x4000", imagetest::jpeg(3000, 4000, true, false)},
      {"JPEG progressive 4:2:0 6000x8000", imagetest::jpeg(6000, 8000, true, true, 0, true)},
      {"JPEG progressive 4:4:4 7300x5479", imagetest::jpeg(7300, 5479, false, true, 0, true)},
      {"PNG 6000x6000 interlaced RGBA", imagetest::png(6000, 6000, 8, PNG_COLOR_TYPE_RGB_ALPHA, true, nullptr)},
      {"PNG 6320x6320 RGBA", imagetest::png(6320, 6320, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, nullptr)},
  };
  for (auto& photo : photos) {
    const std::string path = (dir / (std::string(photo.name) + (photo.file[0] == '\x89' ? ".png" : ".jpg"))).string();
    std::ofstream(path, std::ios::binary) << photo.file;
    photo.file = path;
  }
  KWLPhotoLoader::setPictureFolders(std::vector<std::string>{dir.string()});

  auto window = std::make_shared<ui::Window>();
  auto picker = std::make_shared<KWLPhotoPickerController>();
  window->setRootViewController(picker);
  window->makeKeyAndVisible();
  ui::Renderer renderer(2);
  auto& loop = foundation::RunLoop::main();
  // One turn: what is ready on the main queue, then a frame.
  const auto turn = [&] {
    const auto start = Clock::now();
    while (loop.runOnce(foundation::Duration(0))) {
    }
    window->layoutIfNeeded();
    renderer.render(*window);
    return msSince(start);
  };
  for (int i = 0; i < 20; ++i) turn();
  auto& scroll = picker->editView().imageScrollView();
  for (int round = 0; round < rounds; ++round) {
    for (const auto& photo : photos) {
      picker->editView().clearPhoto();
      turn();
      const auto chosen = Clock::now();
      picker->photoCollectionSelectedPhoto(std::make_shared<KWLPhotoAsset>(services::PictureAsset{photo.file}), {});
      double longest = 0;
      int turns = 0;
      bool shown = false;
      while (msSince(chosen) < 20000) {
        longest = std::max(longest, turn());
        ++turns;
        if (shown) break;  // the frame that draws it counted too
        shown = scroll.originImage() != nullptr;
        if (!shown) usleep(2000);  // a frame's wait, as the window host has between frames
      }
      std::printf("%-34s round %d: longest main-thread turn %5.1f ms over %4d turns; shown after %5.0f ms%s\n", photo.name,
                  round + 1, longest, turns, msSince(chosen), shown ? "" : " (NOT SHOWN)");
      std::fflush(stdout);
      if (!shown) continue;
      // "Next" as the avatar screen makes it: the zoom-1 crop cut on the reading queue, then
      // the upload (its JPEG encoded on the reading queue, sent from the main thread to the
      // local back end's address, where nothing answers). A marker queued behind the
      // encoding tells when it is done.
      const auto next = Clock::now();
      bool sent = false;
      int cutWidth = 0, cutHeight = 0;
      scroll.captureInBackground(KWLPhotoAsset::readingQueue(), [&](std::shared_ptr<const ui::Image> cut) {
        if (!cut) {
          sent = true;
          return;
        }
        cutWidth = cut->pixelWidth(), cutHeight = cut->pixelHeight();
        KWLPhotoUpload::upload("/api/v4/uploadAvatar", foundation::Value::object(), cut, {}, {});
        KWLPhotoAsset::readingQueue().async([&] { foundation::mainQueue().async([&] { sent = true; }); });
      });
      longest = 0;
      turns = 0;
      while (!sent && msSince(next) < 60000) {
        longest = std::max(longest, turn());
        ++turns;
        if (!sent) usleep(2000);
      }
      longest = std::max(longest, turn());
      std::printf("%-34s round %d: crop %dx%d + upload: longest main-thread turn %5.1f ms over %4d turns; sent after %5.0f ms%s\n",
                  photo.name, round + 1, cutWidth, cutHeight, longest, turns, msSince(next), sent ? "" : " (NOT SENT)");
      std::fflush(stdout);
      // A pinch: every zoom between 1 and 2 drawn once, out and back.
      double longestZoomed = 0;
      for (int step = 0; step <= 40; ++step) {
        scroll.setZoomScale(1 + (step <= 20 ? step : 40 - step) / 20.0);
        longestZoomed = std::max(longestZoomed, turn());
      }
      std::printf("%-34s round %d: zoom 1 to 2 and back: longest frame %5.1f ms over 41 frames\n", photo.name, round + 1,
                  longestZoomed);
    }
  }
  window->setRootViewController(nullptr);
  KWLPhotoLoader::setPictureFolders(std::nullopt);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
