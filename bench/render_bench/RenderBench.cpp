// A list screen of 12 rows (avatar image, two labels of Chinese text, a follow button) in a
// 375 x 667 window, rendered at scale 2. BM_RenderFrame measures a whole frame (layout and
// drawing, text layouts from the cache as on a steady screen); BM_TextLayout measures
// fresh text layouts (cache cleared each time), reported as layouts per second.
// BM_ScrollTable scrolls a table of 1,000 rows (image, two lines of Chinese text) by one
// screen height per frame and renders each frame (argument 1: text laid out afresh every
// frame); it reports the cells the table made. The machine's cores and load are printed
// with the context and again at the end; --benchmark_repetitions=5 gives median and spread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchReport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

namespace {

std::shared_ptr<ui::Window> buildScreen() {
  auto window = std::make_shared<ui::Window>();
  auto content = std::make_shared<ui::View>(window->bounds());
  content->setBackgroundColor(ui::Color::white(0.96));
  window->addSubview(content);
  auto avatar = ui::Image::withColor(ui::Color::rgb255(236, 77, 73), {80, 80});
  for (int i = 0; i < 12; ++i) {
    auto row = std::make_shared<ui::View>(ui::Rect{0, 64.0 + i * 50, 375, 50});
    row->setBackgroundColor(ui::Color::whiteColor());
    auto image = std::make_shared<ui::ImageView>(ui::Rect{12, 5, 40, 40});
    image->setImage(avatar);
    image->setContentMode(ui::ContentMode::ScaleAspectFill);
    image->layer().setCornerRadius(20);
    image->setClipsToBounds(true);
    row->addSubview(image);
    auto name = std::make_shared<ui::Label>(ui::Rect{62, 6, 200, 20});
    name->setText("主播昵称" + std::to_string(i + 1) + "号直播间");
    name->setFont(ui::Font::systemFont(15, "Medium"));
    row->addSubview(name);
    auto bio = std::make_shared<ui::Label>(ui::Rect{62, 28, 220, 16});
    bio->setText("今天晚上八点准时开播，欢迎大家来聊天互动，不见不散！");
    bio->setFont(ui::Font::systemFont(12));
    bio->setTextColor(ui::Color::grayColor());
    row->addSubview(bio);
    auto follow = std::make_shared<ui::Button>(ui::Rect{295, 12, 68, 26});
    follow->setTitle("关注");
    follow->setTitleColor(ui::Color::rgb255(236, 77, 73));
    follow->layer().setBorderWidth(1);
    follow->layer().setBorderColor(ui::Color::rgb255(236, 77, 73));
    follow->layer().setCornerRadius(4);
    row->addSubview(follow);
    content->addSubview(row);
  }
  window->setHidden(false);
  return window;
}

void BM_RenderFrame(benchmark::State& state) {
  auto window = buildScreen();
  ui::Renderer renderer(2);
  renderer.render(*window);  // warm the text cache
  // RENDER_BENCH_PNG=path writes the frame, to look at it.
  if (const char* png = std::getenv("RENDER_BENCH_PNG")) (void)renderer.writePng(png);
  for (auto _ : state) {
    renderer.render(*window);
    benchmark::DoNotOptimize(renderer.pixelAt(0, 0));
  }
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

class ThousandRows : public ui::TableViewDataSource {
 public:
  ThousandRows() {
    for (int i = 0; i < 8; ++i) avatars.push_back(ui::Image::withColor(ui::Color::rgb255(200 - i * 20, 90 + i * 15, 120), {80, 80}));
  }
  long numberOfRows(ui::TableView&, long) override { return 1000; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath p) override {
    auto cell = table.dequeueReusableCell("row", p);
    cell->imageView().setImage(avatars[std::size_t(p.row) % avatars.size()]);
    cell->textLabel().setText("主播昵称" + std::to_string(p.row + 1) + "号直播间");
    cell->detailTextLabel()->setText("第" + std::to_string(p.row + 1) + "条：今天晚上八点准时开播，欢迎大家来聊天互动！");
    return cell;
  }
  std::vector<std::shared_ptr<const ui::Image>> avatars;
};

void BM_ScrollTable(benchmark::State& state) {
  auto window = std::make_shared<ui::Window>();
  auto rows = std::make_shared<ThousandRows>();
  auto table = std::make_shared<ui::TableView>(window->bounds());
  table->setRowHeight(60);
  table->registerCell("row", [](const std::string& id) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
    cell->textLabel().setFont(ui::Font::systemFont(15, "Medium"));
    cell->detailTextLabel()->setFont(ui::Font::systemFont(12));
    cell->detailTextLabel()->setTextColor(ui::Color::grayColor());
    cell->imageView().setContentMode(ui::ContentMode::ScaleAspectFill);
    return cell;
  });
  table->setDataSource(rows);
  table->reloadData();
  window->addSubview(table);
  window->setHidden(false);
  ui::Renderer renderer(2);
  const double page = table->bounds().height();
  const double end = table->maximumContentOffset().y;
  double y = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    y = y + page > end ? 0 : y + page;
    // Argument 1: every frame lays its text out afresh (a first scroll through the list).
    if (state.range(0) == 1) ui::TextLayout::clearCache();
    table->setContentOffset({0, y});
    renderer.render(*window);
    benchmark::DoNotOptimize(renderer.pixelAt(0, 0));
    ++frames;
  }
  if (const char* png = std::getenv("RENDER_BENCH_TABLE_PNG")) (void)renderer.writePng(png);
  state.counters["cells_created"] = double(table->cellsCreated());
  state.counters["visible_cells"] = double(table->visibleCells().size());
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_ScrollTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextLayout(benchmark::State& state) {
  const std::string texts[] = {"主播昵称1号直播间", "今天晚上八点准时开播，欢迎大家来聊天互动，不见不散！", "关注",
                               "Live now: 1,234 viewers"};
  ui::TextLayoutOptions o;
  o.width = 220;
  o.numberOfLines = 1;
  o.lineBreakMode = ui::LineBreakMode::TruncatingTail;
  o.defaultFont = ui::Font::systemFont(14);
  std::int64_t n = 0;
  for (auto _ : state) {
    ui::TextLayout::clearCache();
    for (const auto& t : texts) benchmark::DoNotOptimize(ui::TextLayout::measure(ui::AttributedString(t), o));
    n += 4;
  }
  state.counters["layouts_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextLayout)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("machine", bench::machineState());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::printf("%s\n", bench::machineLine().c_str());
  benchmark::Shutdown();
  return 0;
}
