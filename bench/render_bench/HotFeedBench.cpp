// The card-style hot feed at 375 x 667, scale 2: a grid of 200 live cards (the feed's own
// cells and row models, two to a row, the card metrics' spacing), each with its
// broadcaster's picture and its broadcast's cover thumbnail, scrolled by 40 pt a frame from
// top to bottom and back. The pictures come through the image loader as decoded images (a
// loader installed here hands them over on the main queue, as the downloader's memory cache
// does), so a frame costs what the main thread does: reuse and binding of the cells that
// come into view, layout and drawing. BM_HotFeedScroll reports the median and 99th
// percentile of the main-thread time per frame (median_ms, p99_ms). HOT_FEED_BENCH_PNG=path
// writes a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/KWLLiveCardUIMark.h"
#include "app/core/KWLResourceBundle.h"
#include "discovery/cells/KWLLiveCardCell.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Cancellable.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kCards = 200;
constexpr double kStep = 40;

// A picture with some structure (bands of colour), `w` x `h` pixels.
std::shared_ptr<const ui::Image> picture(int w, int h, int seed) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>((x * 3 + seed * 40) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y * 2 + seed * 17) & 0xFF);
      p[2] = static_cast<std::uint8_t>(((x + y) / 4 + seed * 90) & 0xFF);
      p[3] = 0xFF;
    }
  }
  return ui::Image::fromRGBA(w, h, rgba.data(), 1);
}

class Done final : public ui::Cancellable {
 public:
  void cancel() override {}
};

class Cards : public ui::CollectionViewDataSource {
 public:
  Cards() {
    for (int i = 0; i < kCards; ++i) {
      foundation::Value user = {{"id", 1000 + i},
                                {"username", "主播" + std::to_string(i)},
                                {"avatar_url", "http://pictures/avatar/" + std::to_string(i % 24) + ".jpg"}};
      foundation::Value live = {{"id", i + 1},
                                {"title", "今晚一起聊天 " + std::to_string(i)},
                                {"n_watching", 100 + i * 37},
                                {"user", user},
                                {"cover_media", {{"url", "http://pictures/cover/" + std::to_string(i % 24) + ".jpg"}}}};
      if (i % 3 != 0) live["location_text"] = i % 2 ? "上海市" : "北京市";
      rows.push_back(KWLLiveCardCellViewModel::initWithLive(KWLBaseModel::objectWithKeyValues<KWLBroadcast>(live)));
    }
  }
  long numberOfItems(ui::CollectionView&, long) override { return static_cast<long>(rows.size()); }
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, ui::IndexPath path) override {
    auto cell = view.dequeueReusableCell("liveHotCellID", path);
    if (auto card = std::dynamic_pointer_cast<KWLLiveCardCell>(cell)) card->setViewModel(rows[std::size_t(path.row)]);
    return cell;
  }
  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> rows;
};

void runMainQueue() {
  auto& loop = foundation::RunLoop::main();
  while (loop.runOnce(foundation::Duration(0))) {
  }
}

void BM_HotFeedScroll(benchmark::State& state) {
  KWLResourceBundle::setResourcesDirectory(std::string(KWL_SOURCE_DIR) + "/resources");
  ui::Screen::main().setSize({375, 667});
  // 24 broadcasters' pictures and covers at the sizes the cards ask for (twice the points).
  std::vector<std::shared_ptr<const ui::Image>> avatars, covers;
  for (int i = 0; i < 24; ++i) {
    avatars.push_back(picture(370, 370, i));
    covers.push_back(picture(277, 493, i + 7));
  }
  ui::RemoteImage::setLoader([&](const std::string& url, ui::RemoteImage::Completion completion) {
    const int index = std::atoi(url.substr(url.rfind('/') + 1).c_str()) % 24;
    auto image = url.find("/cover/") != std::string::npos ? covers[std::size_t(index)] : avatars[std::size_t(index)];
    foundation::mainQueue().async([completion, image] { completion(image); });
    return std::make_shared<Done>();
  });
  {
    auto window = std::make_shared<ui::Window>();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setMinimumInteritemSpacing(KWLLiveCardUIMark::liveCellInterItemSpace());
    layout->setMinimumLineSpacing(KWLLiveCardUIMark::liveCellLineSpace());
    layout->setSectionInset(KWLLiveCardUIMark::collectionViewSectionInsets());
    layout->setItemSize(KWLLiveCardUIMark::liveCellSize());
    auto grid = std::make_shared<ui::CollectionView>(window->bounds(), layout);
    grid->setContentInset({64, 0, 49, 0});
    grid->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
    grid->registerCellClass<KWLLiveCardCell>("liveHotCellID");
    auto cards = std::make_shared<Cards>();
    grid->setDataSource(cards);
    window->addSubview(grid);
    window->setHidden(false);
    grid->reloadData();
    window->layoutIfNeeded();
    ui::Renderer renderer(2);
    double y = -64;
    double direction = 1;
    const auto frame = [&] {
      const double end = grid->maximumContentOffset().y;
      if (y + direction * kStep > end || y + direction * kStep < -64) direction = -direction;
      y += direction * kStep;
      grid->setContentOffset({0, y});
      runMainQueue();
      window->layoutIfNeeded();
      renderer.render(*window);
    };
    for (int i = 0; i < 60; ++i) frame();  // the reuse pool and the text cache fill
    if (const char* png = std::getenv("HOT_FEED_BENCH_PNG")) (void)renderer.writePng(png);
    std::vector<double> times;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      frame();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(s);
      times.push_back(s * 1000);
      benchmark::DoNotOptimize(renderer.pixelAt(0, 0));
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
      state.counters["median_ms"] = times[times.size() / 2];
      state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
      state.counters["cards"] = double(cards->rows.size());
      state.counters["cells_made"] = double(grid->visibleCells().size());
    }
  }
  ui::RemoteImage::setLoader(nullptr);
  ui::Screen::main().reset();
}
BENCHMARK(BM_HotFeedScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1000);

}  // namespace
