// The viewer's live room at 375 x 667, scale 2: a still picture standing in for the video,
// the room overlay over it, 30 new comments a second in the list, 20 hearts rising and both
// paid-danmaku lines busy. Each frame advances the manual clock by 1/60 s (animations,
// item timers), runs the main queue, lays out and draws the window; BM_RoomFrame reports
// the median and 99th percentile of that main-thread time per frame (median_ms, p99_ms).
// ROOM_BENCH_PNG=path (and ROOM_BENCH_SMALL_PNG for 320 x 480) writes a busy frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/KWLResourceBundle.h"
#include "models/app/KWLBroadcast.h"
#include "models/room/KWLCommentModel.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "player/KWLPlayerContainerViewController.h"
#include "room/KWLAdvancedDumakuController.h"
#include "room/KWLThumbUpEmitterView.h"

namespace {

constexpr double kFrame = 1.0 / 60;
const char* const kBodies[] = {"主播好厉害！", "来了来了", "这首歌好好听，再唱一遍吧", "666", "哈哈哈哈哈哈",
                               "从上海过来支持一下，主播加油！今晚一定要唱到十二点哦", "打卡", "晚上好呀"};
const char* const kNames[] = {"小明", "月光", "阿杰", "Nina", "老王", "快乐星球"};

std::shared_ptr<KWLCommentModel> roomComment(int i, const char* type) {
  foundation::Value v = {{"type", type},
                         {"body", kBodies[i % 8]},
                         {"user", {{"id", 100 + i % 6}, {"username", kNames[i % 6]}, {"user_level", 1 + i % 30}}}};
  if (i % 5 == 0) v["extra"] = {{"color", "#FFD54F"}};
  return KWLBaseModel::objectWithKeyValues<KWLCommentModel>(v);
}

// A still picture: a soft gradient with a few shapes, as a video frame might look.
std::shared_ptr<const ui::Image> picture(ui::Size size) {
  return ui::Image::withColor(ui::Color::rgb255(70, 90, 120), size);
}

struct Room {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<KWLPlayerContainerViewController> overlay;
  std::shared_ptr<KWLThumbUpEmitterView> hearts;
  int next = 0;

  explicit Room(ui::Size size) {
    ui::Screen::main().setSize(size);
    window = std::make_shared<ui::Window>();
    auto video = std::make_shared<ui::ImageView>(window->bounds());
    video->setImage(picture(size));
    window->addSubview(video);
    hearts = std::make_shared<KWLThumbUpEmitterView>(ui::Rect{size.width - 70, size.height - 56 - 320, 60, 300});
    auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(
        foundation::Value{{"id", 1}, {"title", "room"}, {"n_watching", 1234}});
    overlay = KWLPlayerContainerViewController::initWithBroadcast(broadcast);
    overlay->view()->setFrame(window->bounds());
    window->addSubview(overlay->view());
    window->addSubview(hearts);
    overlay->hideCoverImageView(true, false);
    window->setHidden(false);
  }

  // One frame of a busy room: 30 comments a second, 20 hearts, both paid lines fed.
  void step(std::int64_t frame) {
    if (frame % 2 == 0) overlay->appendComment(roomComment(next++, "text"));
    if (frame % 30 == 0) overlay->appendComment(roomComment(next++, "fixed_position_notify"));
    if (overlay->adDanmakuVC()->commentArray().size() < 2) overlay->appendComment(roomComment(next++, "charge"));
    while (hearts->subviews().size() < 20) hearts->emitHeartWithColor(next++, 1.0);
  }
};

void advanceFrame(foundation::ManualClock& clock) {
  clock.advance(foundation::seconds(kFrame));
  auto& loop = foundation::RunLoop::main();
  while (loop.runOnce(foundation::Duration(0))) {
  }
}

void BM_RoomFrame(benchmark::State& state) {
  auto clock = std::make_shared<foundation::ManualClock>();
  foundation::Clock::setCurrent(clock);
  KWLResourceBundle::setResourcesDirectory(std::string(KWL_SOURCE_DIR) + "/resources");
  ui::Renderer renderer(2);
  {
    Room room({375, 667});
    std::vector<double> times;
    std::int64_t frame = 0;
    for (; frame < 240; ++frame) {  // fill the room first
      room.step(frame);
      advanceFrame(*clock);
      room.window->layoutIfNeeded();
      renderer.render(*room.window);
    }
    if (const char* png = std::getenv("ROOM_BENCH_PNG")) (void)renderer.writePng(png);
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      room.step(frame++);
      advanceFrame(*clock);
      room.window->layoutIfNeeded();
      renderer.render(*room.window);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(s);
      times.push_back(s * 1000);
      benchmark::DoNotOptimize(renderer.pixelAt(0, 0));
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
      state.counters["median_ms"] = times[times.size() / 2];
      state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
      state.counters["hearts"] = double(room.hearts->subviews().size());
      state.counters["paid_on_screen"] = double(room.overlay->adDanmakuVC()->cellArray().size());
    }
  }
  if (const char* png = std::getenv("ROOM_BENCH_SMALL_PNG")) {
    Room small({320, 480});
    ui::Renderer smallRenderer(2);
    for (std::int64_t frame = 0; frame < 240; ++frame) {
      small.step(frame);
      advanceFrame(*clock);
    }
    small.window->layoutIfNeeded();
    smallRenderer.render(*small.window);
    (void)smallRenderer.writePng(png);
  }
  ui::Screen::main().reset();
  foundation::Clock::setCurrent(nullptr);
}
BENCHMARK(BM_RoomFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(600);

}  // namespace
