// Pull-to-refresh header and load-more footer driven by drags on a table.
#include <gtest/gtest.h>

#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshGifHeader.h"
#include "platform/ui/Renderer.h"
#include "tests/ui/ListTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace {

class RefreshTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (int i = 0; i < 30; ++i) rowsData.push_back("row " + std::to_string(i));
    rows->sections = {rowsData};
    table = uitest::makeTable({0, 0, 375, 667}, rows);
    window->addSubview(table);
  }
  std::vector<std::string> rowsData;
  std::shared_ptr<uitest::TextRows> rows = std::make_shared<uitest::TextRows>();
  std::shared_ptr<ui::TableView> table;
};

TEST_F(RefreshTest, HeaderPullsRefreshesAndEndsFromADrag) {
  auto header = std::make_shared<ui::RefreshGifHeader>();
  int runs = 0;
  header->setRefreshingBlock([&] { ++runs; });
  std::vector<std::shared_ptr<const ui::Image>> frames;
  for (int i = 0; i < 4; ++i) frames.push_back(ui::Image::withColor(ui::Color::white(i / 4.0), {30, 30}));
  header->setImages(frames, ui::RefreshState::Idle);
  header->setImages(frames, ui::RefreshState::Refreshing);
  header->gifView().setAnimationRepeatCount(1);
  table->setRefreshHeader(header);

  // A short pull stays idle and shows the frame at the pull fraction.
  ui::EventSynthesizer::drag(*window, {100, 100}, {100, 140}, 10, 1.0);
  advanceSeconds(1);
  EXPECT_EQ(header->state(), ui::RefreshState::Idle);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(table->contentOffset().y, 0);

  ui::EventSynthesizer::drag(*window, {100, 100}, {100, 300}, 10, 1.0);
  EXPECT_EQ(header->state(), ui::RefreshState::Refreshing);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(table->contentInset().top, ui::RefreshHeader::kHeight);
  EXPECT_TRUE(header->gifView().isAnimating());
  advanceSeconds(1);
  EXPECT_EQ(table->contentOffset().y, -ui::RefreshHeader::kHeight) << "the header stays in view while refreshing";

  // Another pull while refreshing does not run the block again.
  ui::EventSynthesizer::drag(*window, {100, 100}, {100, 300}, 10, 1.0);
  advanceSeconds(1);
  EXPECT_EQ(runs, 1);

  header->endRefreshing();
  EXPECT_EQ(header->state(), ui::RefreshState::Idle);
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_TRUE(header->lastUpdatedTime().has_value());
  advanceSeconds(1);
  EXPECT_EQ(table->contentOffset().y, 0);

  header->beginRefreshing();
  EXPECT_EQ(runs, 2) << "refreshing from code runs the block too";
  advanceSeconds(1);
  EXPECT_EQ(table->contentOffset().y, -ui::RefreshHeader::kHeight);
}

TEST_F(RefreshTest, AHeaderAtRestAfterARefreshDrawsNothingAboveTheList) {
  // A list under a bar that shows what is behind it: its content starts below the bar, and
  // the header's place above the content lies behind the bar.
  constexpr double kBar = 64;
  table->setContentInset({kBar, 0, 0, 0});
  table->setContentOffset({0, -kBar});
  window->setBackgroundColor(ui::Color::whiteColor());
  auto header = std::make_shared<ui::RefreshGifHeader>();
  header->setRefreshingBlock([] {});
  std::vector<std::shared_ptr<const ui::Image>> frames;
  for (int i = 1; i <= 4; ++i) frames.push_back(ui::Image::withColor(ui::Color::rgba(1, 0, 0, i / 4.0), {30, 30}));
  header->setImages(frames, ui::RefreshState::Idle);
  header->setImages(frames, ui::RefreshState::Refreshing);
  table->setRefreshHeader(header);
  const auto whiteAt = [&](double y) {
    ui::Renderer r(1);
    r.render(*window);
    // The frames are drawn at the right of the header's left half, beside its texts.
    const ui::Rect gif = header->gifView().frame();
    return r.pixelAt(int(gif.origin.x + gif.size.width - 15), int(y)) == 0xFFFFFFFFu;
  };
  const double headerCentre = kBar - ui::RefreshHeader::kHeight / 2;
  ASSERT_TRUE(whiteAt(headerCentre));

  ui::EventSynthesizer::drag(*window, {100, 200}, {100, 400}, 10, 1.0);
  ASSERT_EQ(header->state(), ui::RefreshState::Refreshing);
  advanceSeconds(1);
  ASSERT_FALSE(whiteAt(kBar + ui::RefreshHeader::kHeight / 2)) << "the header shows while refreshing";
  header->endRefreshing();
  advanceSeconds(1);
  ASSERT_EQ(table->contentOffset().y, -kBar);
  EXPECT_TRUE(whiteAt(headerCentre)) << "a pull frame stays drawn behind the bar";
}

TEST_F(RefreshTest, HeaderEndPutsBackTheInsetFromBeforeTheRefreshWhateverWasSetMeanwhile) {
  auto header = std::make_shared<ui::RefreshHeader>();
  table->setRefreshHeader(header);
  table->setContentInset({64, 0, 49, 0});
  table->setContentOffset({0, -64});
  // The owner sets its own inset again while the refresh runs (as a list does when it moves
  // its bars back), dropping the header's height from it.
  header->setRefreshingBlock([&] { table->setContentInset({64, 0, 49, 0}); });
  header->beginRefreshing();
  advanceSeconds(1);
  header->endRefreshing();
  EXPECT_EQ(table->contentInset().top, 64);
  EXPECT_EQ(table->contentInset().bottom, 49);
  advanceSeconds(1);
  EXPECT_EQ(table->contentOffset().y, -64) << "the list rests under its top inset again";

  // Undisturbed, a refresh adds its height and takes it away again, here before the scroll
  // that shows the header has moved at all: the list still comes to rest under its inset.
  header->setRefreshingBlock([] {});
  header->beginRefreshing();
  EXPECT_EQ(table->contentInset().top, 64 + ui::RefreshHeader::kHeight);
  header->endRefreshing();
  EXPECT_EQ(table->contentInset().top, 64);
  advanceSeconds(1);
  EXPECT_EQ(table->contentOffset().y, -64) << "a refresh that ended at once leaves no gap above the list";
}

TEST_F(RefreshTest, HeaderIsPullingOnlyWhileDraggedPastItsHeight) {
  auto header = std::make_shared<ui::RefreshHeader>();
  table->setRefreshHeader(header);
  std::vector<ui::RefreshState> states;
  struct Watch : ui::ScrollViewDelegate {
    ui::RefreshHeader* h;
    std::vector<ui::RefreshState>* out;
    void scrollViewDidScroll(ui::ScrollView&) override {
      if (out->empty() || out->back() != h->state()) out->push_back(h->state());
    }
  };
  auto watch = std::make_shared<Watch>();
  watch->h = header.get();
  watch->out = &states;
  table->ScrollView::setDelegate(watch);
  // Down past the threshold, back above it, then released: no refresh.
  const int id = 77;
  window->sendTouches(ui::TouchPhase::Began, {{id, {100, 100}}});
  for (double y : {120.0, 160.0, 200.0, 240.0, 180.0, 130.0}) {
    advanceSeconds(0.05);
    window->sendTouches(ui::TouchPhase::Moved, {{id, {100, y}}});
  }
  window->sendTouches(ui::TouchPhase::Ended, {{id, {100, 130}}});
  advanceSeconds(1);
  EXPECT_EQ(states, (std::vector<ui::RefreshState>{ui::RefreshState::Idle, ui::RefreshState::Pulling, ui::RefreshState::Idle}));
  EXPECT_EQ(header->state(), ui::RefreshState::Idle);
}

TEST_F(RefreshTest, FooterLoadsMoreStopsWithNoMoreDataAndHidesWhenEmpty) {
  auto footer = std::make_shared<ui::RefreshFooter>();
  int loads = 0;
  footer->setRefreshingBlock([&] { ++loads; });
  table->setRefreshFooter(footer);
  const double end = table->maximumContentOffset().y;
  table->setContentOffset({0, end});
  EXPECT_EQ(footer->frame().y(), 30 * 44);

  ui::EventSynthesizer::drag(*window, {100, 500}, {100, 300}, 10, 1.0);
  EXPECT_EQ(footer->state(), ui::RefreshState::Refreshing);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(table->contentInset().bottom, ui::RefreshFooter::kHeight);
  advanceSeconds(1);
  EXPECT_EQ(table->contentOffset().y, end + ui::RefreshFooter::kHeight) << "the footer stays in view while loading";

  footer->endRefreshingWithNoMoreData();
  EXPECT_EQ(footer->state(), ui::RefreshState::NoMoreData);
  EXPECT_EQ(table->contentInset().bottom, 0);
  ui::EventSynthesizer::drag(*window, {100, 500}, {100, 300}, 10, 1.0);
  advanceSeconds(1);
  EXPECT_EQ(loads, 1) << "no loading after no more data";

  rows->sections = {{}};
  table->reloadData();
  EXPECT_TRUE(footer->isHidden());
  rows->sections = {rowsData};
  table->reloadData();
  EXPECT_FALSE(footer->isHidden());
  EXPECT_EQ(footer->state(), ui::RefreshState::NoMoreData);
  footer->resetNoMoreData();
  table->setContentOffset({0, table->maximumContentOffset().y});
  ui::EventSynthesizer::drag(*window, {100, 500}, {100, 300}, 10, 1.0);
  EXPECT_EQ(loads, 2);
  footer->endRefreshing();
  EXPECT_EQ(footer->state(), ui::RefreshState::Idle);
}

}  // namespace
