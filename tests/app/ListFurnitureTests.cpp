// List furniture: the empty view's tip, the waiting overlay, the animated refresh header's
// states, the load-more footer's texts and visibility rules, scrolling to the ends, and a
// rendered sample list screen with the empty view, the waiting view and a toast.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/ui/KWLBaseViewController.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEmptyView.h"
#include "app/ui/KWLHotToast.h"
#include "app/ui/KWLRefreshGifHeader.h"
#include "app/ui/KWLWaitingView.h"
#include "app/ui/ToastLabel.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "app/core/KWLUtility.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/rx/Subject.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/app/AppUiTestSupport.h"

namespace {
// Data source whose length is a plain field: a test sets count and calls reloadData to present
// another list. The section number is ignored, so it serves one-section tables. Cells come from
// the table's pool under "row", so a table needs that identifier registered before it first asks
// for a cell.
class Rows : public ui::TableViewDataSource {
 public:
  long count = 0;
  long numberOfRows(ui::TableView&, long) override { return count; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override {
    auto cell = table.dequeueReusableCell("row", path);
    cell->textLabel().setText("第 " + std::to_string(path.row) + " 行");
    return cell;
  }
};

class ListFurnitureTest : public kwltest::AppUiTest {
 protected:
  // Builds a table in the window that has already loaded its rows. The data source and the cell
  // factory are set before reloadData because the reload may ask for cells. The fixed 44 point row
  // height makes content heights exact: 3 rows give 132 points and 40 rows give 1760.
  std::shared_ptr<ui::TableView> makeTable(long rows) {
    auto table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 375, 603});
    rows_->count = rows;
    table->setDataSource(rows_);
    table->registerCell("row", [](const std::string& id) {
      return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, id);
    });
    table->setRowHeight(44);
    window->addSubview(table);
    table->reloadData();
    return table;
  }
  // Held by the fixture so that a test can change the count after the table is built. A table sees
  // the new count at its next reloadData.
  std::shared_ptr<Rows> rows_ = std::make_shared<Rows>();
};

TEST_F(ListFurnitureTest, EmptyViewTipSitsBelowTheTopAndWraps) {
  KWLEmptyView empty(ui::Rect{0, 0, 375, 603});
  EXPECT_EQ(empty.backgroundColor(), KWLConfig::defaultBackgroudColor());
  empty.emptyTip("还没有内容");
  empty.layoutIfNeeded();
  auto tip = empty.tipLabel();
  EXPECT_EQ(tip->superview(), &empty);
  // The tip keeps 30 points free on both sides, so its width is 375 - 2 * 30 = 315.
  EXPECT_EQ(tip->frame().x(), 30);
  EXPECT_EQ(tip->frame().y(), 130);
  EXPECT_EQ(tip->frame().width(), 315);
  EXPECT_EQ(tip->textColor(), ui::Color::rgb255(150, 150, 150));
  EXPECT_EQ(tip->font(), KWLConfig::baseMediumFontWithSize(18));
  EXPECT_EQ(tip->textAlignment(), ui::TextAlignment::Center);
  // The height of one line is measured, not written down, so the wrapping check below holds
  // whatever the font's metrics are.
  const double oneLine = tip->frame().height();
  EXPECT_GT(oneLine, 0);

  // The longer text goes to the label fetched above, so the label is reused and not replaced. More
  // than twice the height of one line shows that it wrapped over several lines, while the width
  // stays fixed at 315.
  empty.emptyTip("这里还没有任何直播，关注更多的主播，他们开播时就会出现在这里，下拉可以刷新列表");
  empty.layoutIfNeeded();
  EXPECT_GT(tip->frame().height(), 2 * oneLine);
  EXPECT_EQ(tip->frame().width(), 315);

  auto icon = empty.iconEmpty();
  // Asks for a fresh layout pass, because the previous one has already been carried out. The icon
  // keeps its own size and sits in the middle of the bounds, here at (187.5, 301.5).
  empty.setNeedsLayout();
  empty.layoutIfNeeded();
  EXPECT_EQ(icon->frame().size, (ui::Size{133, 131}));
  EXPECT_EQ(icon->center(), empty.bounds().center());
  EXPECT_EQ(icon->image()->name(), "empty_icon");
}

TEST_F(ListFurnitureTest, WaitingViewShowsAndHidesWithItsSpinner) {
  KWLWaitingView waiting(ui::Rect{0, 0, 375, 667});
  EXPECT_TRUE(waiting.isHidden());
  waiting.layoutIfNeeded();
  EXPECT_EQ(waiting.emptyView()->frame(), waiting.bounds());
  EXPECT_EQ(waiting.emptyView()->backgroundColor(), ui::Color::rgba(0, 0, 0, 0.3));
  // The 40 point spinner is centred: (375 - 40) / 2 = 167.5 and (667 - 40) / 2 = 313.5.
  EXPECT_EQ(waiting.activity()->frame(), (ui::Rect{167.5, 313.5, 40, 40}));
  EXPECT_EQ(waiting.activity()->style(), ui::ActivityIndicatorStyle::Gray);

  waiting.showWaitingView(true);
  EXPECT_FALSE(waiting.isHidden());
  EXPECT_TRUE(waiting.activity()->isAnimating());
  // Hiding twice is deliberate: calls need not be paired, and the second one has to leave the view
  // hidden with its spinner stopped.
  waiting.showWaitingView(false);
  waiting.showWaitingView(false);
  EXPECT_TRUE(waiting.isHidden());
  EXPECT_FALSE(waiting.activity()->isAnimating());
}

TEST_F(ListFurnitureTest, RefreshHeaderPlaysEachListOnceAndRunsTheHandler) {
  auto table = makeTable(5);
  int refreshed = 0;
  kwl_addGifRefreshHeaderWithHandler(*table, [&] { ++refreshed; });
  // The table hands out its header by a more general type. The cast gives null for another kind of
  // header, and the assertion stops the test before that null is used.
  auto header = std::dynamic_pointer_cast<KWLRefreshGifHeader>(table->refreshHeader());
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->stateLabel().isHidden());
  EXPECT_TRUE(header->lastUpdatedTimeLabel().isHidden());
  const auto& pull = header->imagesForState(ui::RefreshState::Idle);
  ASSERT_EQ(pull.size(), 21u);
  EXPECT_EQ(pull.front()->name(), "loading_00000.png");
  EXPECT_FALSE(pull.front()->isPlaceholder());
  EXPECT_EQ(header->imagesForState(ui::RefreshState::Pulling), pull);
  const auto& refreshing = header->imagesForState(ui::RefreshState::Refreshing);
  // Frames 00020 to 00088, both included, make 69 images. The pull list starts at 00000 instead.
  ASSERT_EQ(refreshing.size(), 69u);
  EXPECT_EQ(refreshing.front()->name(), "loading_00020.png");
  EXPECT_EQ(refreshing.back()->name(), "loading_00088.png");
  EXPECT_EQ(kwl_refreshPullImages().front(), pull.front());  // loaded once, shared
  EXPECT_EQ(header->gifView().animationRepeatCount(), 1);

  // Refreshing keeps the repeat count it had; every other state puts it back to 1.
  header->gifView().setAnimationRepeatCount(0);
  header->setState(ui::RefreshState::Refreshing);
  EXPECT_EQ(header->gifView().animationRepeatCount(), 0);
  header->setState(ui::RefreshState::Pulling);
  EXPECT_EQ(header->gifView().animationRepeatCount(), 1);
  // Puts the header back at rest, so the refresh below starts from idle and not from pulling.
  header->setState(ui::RefreshState::Idle);

  // The handler runs once, yet the header stays in its refreshing state afterwards. It returns to
  // idle through kwl_refreshHeaderEndRefreshing, so a screen has to call that when its load is
  // done, and the closing move also needs time to pass.
  header->beginRefreshing();
  advanceSeconds(1);
  EXPECT_EQ(refreshed, 1);
  EXPECT_TRUE(header->isRefreshing());
  kwl_refreshHeaderEndRefreshing(*table);
  advanceSeconds(1);
  EXPECT_EQ(header->state(), ui::RefreshState::Idle);
}

TEST_F(ListFurnitureTest, FooterTextsAndFinishSignal) {
  auto table = makeTable(20);
  // Carries the outcome of a load: false means that further pages exist, true that the end was
  // reached.
  rx::Subject<bool> finished;
  int loads = 0;
  kwl_addLoadMoreFooterWithHandler(*table, [&] { ++loads; }, finished.signal());
  auto footer = std::dynamic_pointer_cast<ui::RefreshFooter>(table->refreshFooter());
  ASSERT_TRUE(footer);
  EXPECT_EQ(footer->titleForState(ui::RefreshState::Idle), "上拉可以加载更多");
  EXPECT_EQ(footer->titleForState(ui::RefreshState::Pulling), "松开立即加载更多");
  EXPECT_EQ(footer->titleForState(ui::RefreshState::Refreshing), "正在加载");
  EXPECT_EQ(footer->titleForState(ui::RefreshState::NoMoreData), "");
  EXPECT_EQ(footer->stateLabel().font().pointSize, 10);
  EXPECT_FALSE(footer->isHidden());

  // The load handler does not end the loading state here. The value sent on the signal does, and a
  // false leaves the footer idle, visible and ready for the next pull.
  footer->beginRefreshing();
  advanceSeconds(1);
  EXPECT_EQ(loads, 1);
  finished.sendNext(false);
  advanceSeconds(1);
  EXPECT_EQ(footer->state(), ui::RefreshState::Idle);
  EXPECT_FALSE(footer->isHidden());

  // The state and the visibility are checked without advancing the clock, so a true has to take
  // effect within the send itself.
  finished.sendNext(true);
  EXPECT_EQ(footer->state(), ui::RefreshState::NoMoreData);
  EXPECT_TRUE(footer->isHidden());
  footer->beginRefreshing();  // no more data: nothing loads
  advanceSeconds(1);
  EXPECT_EQ(loads, 1);

  // A reload with rows shows it again, still with no more data.
  table->reloadData();
  EXPECT_FALSE(footer->isHidden());
  EXPECT_EQ(footer->state(), ui::RefreshState::NoMoreData);
  // The title for no more data is empty, so the footer shown again after the reload displays no
  // text.
  EXPECT_EQ(footer->stateLabel().text(), "");

  // A false after the end (a refresh found further pages) returns it to idle: it loads again.
  finished.sendNext(false);
  EXPECT_EQ(footer->state(), ui::RefreshState::Idle);
  footer->beginRefreshing();
  advanceSeconds(1);
  EXPECT_EQ(loads, 2);

  // The subscription holds the table weakly.
  std::weak_ptr<ui::TableView> weak = table;
  // The window and the local pointer both hold the table, so both have to let go before it can
  // expire. The expiry then shows that neither the handlers nor the subscription keeps it alive.
  table->removeFromSuperview();
  table.reset();
  EXPECT_TRUE(weak.expired());
  // The subject outlives the table, so this send checks that the subscriber copes with a weak
  // reference that no longer leads anywhere.
  finished.sendNext(true);
}

TEST_F(ListFurnitureTest, FooterFollowsTheRowCountAtEachReloadAndEnglishTexts) {
  // The language is stored before the footer is made, so its idle title comes out in English where
  // the test above sees the Chinese one.
  foundation::UserDefaults::standard().setString(KWLLanguageSettingsKey, "en");
  auto table = makeTable(0);
  // Without a finish signal there is no end-of-data state in play, and the row count alone decides
  // whether the footer shows.
  kwl_addLoadMoreFooterWithHandler(*table, [] {});
  auto footer = table->refreshFooter();
  // The reload inside makeTable ran before the footer existed, so another one is needed for the
  // row count to be applied to it. Changing count alone has no effect until the next reload.
  table->reloadData();
  EXPECT_TRUE(footer->isHidden());
  rows_->count = 3;
  table->reloadData();
  EXPECT_FALSE(footer->isHidden());
  rows_->count = 0;
  table->reloadData();
  EXPECT_TRUE(footer->isHidden());
  EXPECT_EQ(std::static_pointer_cast<ui::RefreshFooter>(footer)->titleForState(ui::RefreshState::Idle),
            "Pull up to load more");
}

TEST_F(ListFurnitureTest, ScrollingToTheEnds) {
  auto table = makeTable(3);  // 132 points of rows in 603
  // With 64 points of inset the resting position at the top is -64, not 0.
  table->setContentInset({64, 0, 49, 0});
  kwl_scrollToTopAnimated(*table, false);
  EXPECT_EQ(table->contentOffset(), (ui::Point{0, -64}));
  EXPECT_TRUE(kwl_isScrollToTop(*table));
  // The content and both insets take 132 + 64 + 49 = 245 points, less than the 603 of the table.
  // There is nothing to scroll, and moving the content down to meet the bottom edge would be
  // wrong, so the offset stays at the top.
  kwl_scrollToBottomAnimated(*table, false);
  EXPECT_EQ(table->contentOffset(), (ui::Point{0, -64}));  // the content fits

  rows_->count = 40;  // 1760 points
  table->reloadData();
  kwl_scrollToBottomAnimated(*table, true);
  advanceSeconds(1);
  // The last row rests above the bottom inset: content height minus table height plus 49, which is
  // 1760 - 603 + 49 = 1206.
  EXPECT_EQ(table->contentOffset().y, table->contentSize().height - 603 + 49);
  EXPECT_TRUE(kwl_isScrollToBottom(*table));
  EXPECT_FALSE(kwl_isScrollToTop(*table));
}
}  // namespace

// A sample list screen for the rendered check.
class KWLSampleFeedViewController : public KWLBaseViewController {
 public:
  // The order of the subviews sets what covers what: the waiting view is added after the table so
  // that it dims the whole list. The empty view is the table's background and shows through
  // because this table has no data source and so no rows.
  void viewDidLoad() override {
    view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
    table = std::make_shared<ui::TableView>(view()->bounds());
    empty = std::make_shared<KWLEmptyView>(view()->bounds());
    empty->emptyTip("还没有人在直播，稍后再来看看吧");
    table->setBackgroundView(empty);
    view()->addSubview(table);
    waiting = std::make_shared<KWLWaitingView>(view()->bounds());
    view()->addSubview(waiting);
    kwl_addBackButtonWithAction(*this, [](auto) {});
    setTitle("直播");
  }
  // These three stay null until viewDidLoad has run, so they can be used only once the screen has
  // loaded its view. The test reads them after pushing the screen.
  std::shared_ptr<ui::TableView> table;
  std::shared_ptr<KWLEmptyView> empty;
  std::shared_ptr<KWLWaitingView> waiting;
};

namespace {
TEST_F(ListFurnitureTest, SampleListScreenRendersWithEmptyViewWaitingViewAndToast) {
  auto screen = std::make_shared<KWLSampleFeedViewController>();
  // A plain controller sits at the root so that the sample screen is pushed on top of something,
  // as a real list screen would be.
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  nav->navigationBar().style().barTintColor = KWLConfig::navigationBarBarTintColor();
  nav->navigationBar().style().titleTextAttributes = KWLConfig::navigationBarTitleAttributes();
  nav->navigationBar().setTranslucent(false);  // the screen starts below the bar
  window->setRootViewController(nav);
  // Pushed without animation, so the screen is already in its final place when the picture is
  // taken.
  nav->pushViewController(screen, false);
  screen->table->reloadData();
  screen->waiting->showWaitingView(true);
  KWLHotToast::shareInstance().showMessage("已经是最新内容", screen->view(), 2, {});
  window->layoutIfNeeded();

  // Draws two pixels for each point, which is why the sample position further down is multiplied
  // by 2.
  ui::Renderer renderer(2);
  renderer.render(*window);
  const std::string png = dataRoot().path() + "/sample_list.png";
  ASSERT_TRUE(renderer.writePng(png).ok());
  EXPECT_GT(std::filesystem::file_size(png), 2000u);
  // KWL_SCREENSHOT_DIR keeps a copy to look at.
  if (const char* keep = std::getenv("KWL_SCREENSHOT_DIR")) {
    ASSERT_TRUE(renderer.writePng(std::string(keep) + "/sample_list.png").ok());
  }

  std::set<std::uint32_t> colours;
  int tinted = 0;
  // Looking at every second pixel in both directions reads a quarter of the picture, which is
  // enough for the rough counts below.
  for (int y = 0; y < renderer.pixelHeight(); y += 2) {
    for (int x = 0; x < renderer.pixelWidth(); x += 2) {
      const auto p = renderer.pixelAt(x, y);
      colours.insert(p);
      // A pixel is packed as red, green, blue, alpha from the top byte down.
      const int r = int(p >> 24), g = int((p >> 16) & 0xFF), b = int((p >> 8) & 0xFF);
      if (r > 150 && g < 100 && b < 100) ++tinted;  // the toast's text in the tint colour
    }
  }
  // A screen that failed to draw would give a handful of flat colours. Smoothed text edges, the
  // icon and the dimming give far more, so a low limit tells the two apart without fixing exact
  // pixels.
  EXPECT_GT(colours.size(), 20u);
  EXPECT_GT(tinted, 10);
  // The waiting view dims the empty view's grey 240 to about 168.
  const auto dimmed = renderer.pixelAt(2 * 20, 2 * 500);
  EXPECT_NEAR(int(dimmed >> 24), 168, 6);

  // The toast was asked to stay for 2 seconds and is a shared instance, so the clock runs past its
  // end to keep it from reaching into a later test.
  advanceSeconds(3);  // the toast ends
}
}  // namespace
