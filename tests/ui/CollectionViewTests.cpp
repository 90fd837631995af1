// Collection view: flow layout geometry (insets, spacing, wrapping, headers and footers,
// both scroll directions), reuse while scrolling a long collection, batch updates keeping
// data, cells and selection in step, selection by taps, and the intrinsic size that follows
// the content.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/CollectionReusableView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/RefreshHeader.h"
#include "tests/ui/UiTestSupport.h"

namespace {

using ui::IndexPath;
using ui::Rect;

// Keeps the item's text as plain state, so a test can tell which item a reused cell now stands for
// without looking at what it draws.
class TextCell : public ui::CollectionViewCell {
 public:
  using CollectionViewCell::CollectionViewCell;
  std::string text;
  // Clearing the text means a recycled cell that is not filled again compares as empty instead of
  // passing with its former item's text.
  void prepareForReuse() override {
    CollectionViewCell::prepareForReuse();
    text.clear();
  }
};

// Data source and flow delegate in one object, answering from sections at the moment of the call.
// The lookups are not bounds-checked, so a path has to be valid for the current contents, not for
// those the view last saw.
class Items : public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
 public:
  // Outer index is the section, inner index the row. The tests assign the new contents before they
  // tell the view about inserts or deletes, because the view's counts are read from here.
  std::vector<std::vector<std::string>> sections;
  // Left unset, or returning nullopt for a path, it leaves the size to the layout's own item size.
  std::function<std::optional<ui::Size>(IndexPath)> sizeFor;
  // Left unset, it allows selection of every item.
  std::function<bool(IndexPath)> allowSelect;
  // Selections and deselections in the order they were reported, by item text. Questions to
  // shouldSelectItem are not recorded, so a refused tap leaves no trace.
  std::vector<std::string> calls;

  long numberOfSections(ui::CollectionView&) override { return long(sections.size()); }
  long numberOfItems(ui::CollectionView&, long s) override { return long(sections[std::size_t(s)].size()); }
  std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, IndexPath p) override {
    // The cast result is used at once, which relies on make() having registered TextCell under
    // "cell".
    auto cell = std::dynamic_pointer_cast<TextCell>(cv.dequeueReusableCell("cell", p));
    cell->text = sections[std::size_t(p.section)][std::size_t(p.row)];
    return cell;
  }
  std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElement(ui::CollectionView& cv,
                                                                          const std::string& kind,
                                                                          IndexPath p) override {
    auto v = cv.dequeueReusableSupplementaryView(kind, "title", p);
    // One-based, so the header of section 1 carries tag 2; the vertical flow test uses this to see
    // that the view was asked for with the right path.
    v->setTag(p.section + 1);
    return v;
  }
  std::optional<ui::Size> sizeForItem(ui::CollectionView&, ui::CollectionViewLayout&, IndexPath p) override {
    return sizeFor ? sizeFor(p) : std::nullopt;
  }
  bool shouldSelectItem(ui::CollectionView&, IndexPath p) override { return !allowSelect || allowSelect(p); }
  void didSelectItem(ui::CollectionView&, IndexPath p) override { calls.push_back("select " + name(p)); }
  void didDeselectItem(ui::CollectionView&, IndexPath p) override { calls.push_back("deselect " + name(p)); }
  std::string name(IndexPath p) const { return sections[std::size_t(p.section)][std::size_t(p.row)]; }
};

// numbered(3, "a") gives a0, a1, a2, and zero gives an empty section.
std::vector<std::string> numbered(int n, const std::string& prefix = "") {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

class CollectionViewTest : public uitest::UiTest {
 protected:
  std::shared_ptr<Items> items = std::make_shared<Items>();
  std::shared_ptr<ui::CollectionViewFlowLayout> layout = std::make_shared<ui::CollectionViewFlowLayout>();

  // Expects items and the layout metrics to be set already, since it ends with a layout pass that
  // builds the first cells. The view shares the fixture's layout object, so
  // expectVisibleCellsMatchData can question that same layout directly.
  std::shared_ptr<ui::CollectionView> make(const Rect& frame) {
    auto cv = std::make_shared<ui::CollectionView>(frame, layout);
    cv->registerCellClass<TextCell>("cell");
    // Both kinds share the identifier "title", which viewForSupplementaryElement dequeues for
    // headers and footers alike.
    for (const char* kind : {ui::kCollectionElementKindSectionHeader, ui::kCollectionElementKindSectionFooter}) {
      cv->registerSupplementaryView(kind, "title", [](const std::string& id) {
        return std::make_shared<ui::CollectionReusableView>(id);
      });
    }
    cv->setDataSource(items);
    cv->setDelegate(items);
    window->addSubview(cv);
    cv->layoutIfNeeded();
    return cv;
  }

  Rect frameOf(ui::CollectionView& cv, IndexPath p) { return cv.layoutAttributesForItem(p).value().frame; }

  // Every visible cell shows its own item at its layout frame, and exactly the items that
  // meet the bounds have cells.
  void expectVisibleCellsMatchData(ui::CollectionView& cv) {
    std::vector<IndexPath> expected;
    // The expected set comes from the layout rather than from the view's own bookkeeping, and
    // headers and footers are filtered out because they have no item cell.
    for (const auto& a : layout->layoutAttributesForElementsInRect(cv.bounds())) {
      if (a.category == ui::CollectionElementCategory::Cell) expected.push_back(a.indexPath);
    }
    // The layout's order is not relied on. The comparison is by index path order, so the view must
    // report its visible items sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cv.indexPathsForVisibleItems(), expected);
    for (const auto& p : cv.indexPathsForVisibleItems()) {
      auto cell = std::dynamic_pointer_cast<TextCell>(cv.cellForItem(p));
      // A failed ASSERT leaves this helper but not the test that called it.
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->text, items->name(p)) << "item " << p.section << "." << p.row;
      EXPECT_EQ(cell->frame(), frameOf(cv, p));
      EXPECT_EQ(cell->superview(), &cv);
    }
  }
};

TEST_F(CollectionViewTest, VerticalFlowWrapsItemsInsideInsetsWithSpacingHeadersAndFooters) {
  items->sections = {numbered(5, "a"), numbered(2, "b")};
  // Inside the insets 320 - 20 = 300 points remain. Two items need 205 and a third would need 310,
  // so lines break after two.
  layout->setItemSize({100, 50});
  layout->setMinimumLineSpacing(10);
  layout->setMinimumInteritemSpacing(5);
  layout->setSectionInset({10, 10, 10, 10});
  // A vertical flow takes just the height of a header or footer; the width of 0 given here still
  // yields views 320 wide.
  layout->setHeaderReferenceSize({0, 30});
  layout->setFooterReferenceSize({0, 20});
  auto cv = make({0, 0, 320, 480});

  // 300 points across: two items a line; full lines spread their extra space, the last
  // line keeps the minimum spacing.
  struct Row {
    IndexPath path;
    Rect frame;
  };
  // The first line starts at 30 (header) + 10 (inset) = 40, and lines follow every 60 points. A
  // full line has 300 - 200 = 100 points left for its gap, so the second item sits at 210. Section
  // 1 has a single line, which counts as the last one: 10 + 100 + 5 = 115.
  for (const Row& r : std::vector<Row>{{{0, 0}, {10, 40, 100, 50}},
                                       {{0, 1}, {210, 40, 100, 50}},
                                       {{0, 2}, {10, 100, 100, 50}},
                                       {{0, 3}, {210, 100, 100, 50}},
                                       {{0, 4}, {10, 160, 100, 50}},
                                       {{1, 0}, {10, 280, 100, 50}},
                                       {{1, 1}, {115, 280, 100, 50}}}) {
    EXPECT_EQ(frameOf(*cv, r.path), r.frame) << "item " << r.path.section << "." << r.path.row;
  }
  // Section 0 ends at 160 + 50 + 10 + 20 = 240. Section 1 adds 30 + 10 + 50 + 10 + 20 = 120, which
  // gives 360.
  EXPECT_EQ(cv->contentSize(), (ui::Size{320, 360}));
  auto header1 = cv->supplementaryView(ui::kCollectionElementKindSectionHeader, {1, 0});
  ASSERT_TRUE(header1);
  EXPECT_EQ(header1->frame(), (Rect{0, 240, 320, 30}));
  EXPECT_EQ(header1->tag(), 2);
  auto footer0 = cv->supplementaryView(ui::kCollectionElementKindSectionFooter, {0, 0});
  ASSERT_TRUE(footer0);
  EXPECT_EQ(footer0->frame(), (Rect{0, 220, 320, 20}));
  expectVisibleCellsMatchData(*cv);
}

TEST_F(CollectionViewTest, HorizontalFlowFillsColumnsAndSizesFromTheDelegateCentreOnTheirLine) {
  items->sections = {numbered(6)};
  layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  layout->setItemSize({50, 40});
  layout->setMinimumLineSpacing(10);
  layout->setMinimumInteritemSpacing(10);
  // Insets run top, left, bottom, right. Across the scroll direction 200 - 5 - 5 = 190 points
  // remain, and 4 * 40 + 3 * 10 = 190 fills them with nothing to spare.
  layout->setSectionInset({5, 15, 5, 15});
  layout->setHeaderReferenceSize({20, 0});
  items->sizeFor = [](IndexPath p) -> std::optional<ui::Size> {
    if (p.row == 5) return ui::Size{30, 40};  // narrower: centred in its 50-point column
    return std::nullopt;
  };
  auto cv = make({0, 0, 320, 200});
  // 190 points down: exactly four items a column.
  EXPECT_EQ(frameOf(*cv, {0, 0}), (Rect{35, 5, 50, 40}));
  EXPECT_EQ(frameOf(*cv, {0, 3}), (Rect{35, 155, 50, 40}));
  // The first column starts at 20 (header) + 15 (inset) = 35 and the second at 35 + 50 + 10 = 95.
  // The narrow item is then shifted by (50 - 30) / 2 to 105.
  EXPECT_EQ(frameOf(*cv, {0, 4}), (Rect{95, 5, 50, 40}));
  EXPECT_EQ(frameOf(*cv, {0, 5}), (Rect{105, 55, 30, 40}));
  // 95 + 50 + 15 = 160. The column keeps its 50-point width because of item 4, although item 5 is
  // narrower.
  EXPECT_EQ(cv->contentSize(), (ui::Size{160, 200}));
  EXPECT_EQ(cv->supplementaryView(ui::kCollectionElementKindSectionHeader, {0, 0})->frame(), (Rect{0, 0, 20, 200}));
  EXPECT_TRUE(cv->canScrollHorizontally() == false) << "content narrower than the view";
}

TEST_F(CollectionViewTest, ScrollingAThousandItemsReusesAboutOneScreenOfCells) {
  items->sections = {numbered(1000)};
  // Four items and three gaps take 315 of the 320 points, so 1000 items make 250 lines, one every
  // 85 points.
  layout->setItemSize({75, 75});
  layout->setMinimumLineSpacing(10);
  layout->setMinimumInteritemSpacing(5);
  auto cv = make({0, 0, 320, 480});
  std::size_t mostVisible = cv->visibleCells().size();
  EXPECT_EQ(mostVisible, 24u);  // six lines of four meet 480 points
  for (double y = 0; y <= cv->maximumContentOffset().y; y += 480) {
    cv->setContentOffset({0, y});
    expectVisibleCellsMatchData(*cv);
    mostVisible = std::max(mostVisible, cv->visibleCells().size());
  }
  // The content is 250 * 75 + 249 * 10 = 21240 points tall, so the furthest offset is 20760. The
  // loop stops at 20640, and this reaches the very end.
  cv->setContentOffset({0, cv->maximumContentOffset().y});
  expectVisibleCellsMatchData(*cv);
  EXPECT_LE(cv->cellsCreated(), mostVisible);
  EXPECT_TRUE(cv->cellForItem({0, 999}));
  EXPECT_FALSE(cv->cellForItem({0, 0})) << "items off screen have no cell";
}

TEST_F(CollectionViewTest, BatchInsertAndDeleteKeepDataCellsAndSelectionInStep) {
  items->sections = {{"a", "b", "c", "d", "e", "f"}, {"p", "q"}};
  layout->setItemSize({100, 100});
  auto cv = make({0, 0, 320, 480});
  auto cellB = cv->cellForItem({0, 1});
  cv->selectItem(IndexPath{0, 3}, false, ui::CollectionViewScrollPosition::None);  // "d"

  // The data changes before the batch is announced, since the new counts are checked against it.
  items->sections = {{"x", "a", "b", "d", "e", "f"}, {"q"}, {"n"}};
  bool completed = false;
  cv->performBatchUpdates(
      [&] {
        // Deletions name old paths ("c" and "p"), insertions name final ones ("x" and the section
        // with "n"). Section 0 keeps 6 - 1 + 1 = 6 items and section 1 keeps 2 - 1 = 1.
        cv->deleteItems({{0, 2}, {1, 0}});
        cv->insertItems({{0, 0}});
        cv->insertSections({2});
      },
      [&](bool finished) { completed = finished; });
  // Read straight after the call with no time advanced, so the completion has to run before
  // performBatchUpdates returns.
  EXPECT_TRUE(completed);
  EXPECT_EQ(cv->numberOfSections(), 3);
  EXPECT_EQ(cv->numberOfItems(0), 6);
  EXPECT_EQ(cv->numberOfItems(1), 1);
  expectVisibleCellsMatchData(*cv);
  // "b" moves from row 1 to row 2 because "x" went in before it. "d" gains "x" and loses "c" ahead
  // of it, so it ends at row 3 again.
  EXPECT_EQ(cv->cellForItem({0, 2}), cellB) << "an item that stays keeps its cell";
  EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 3}})) << "the selection follows \"d\"";
  EXPECT_TRUE(cv->cellForItem({0, 3})->isSelected());

  // A batch that does not add up to the new counts falls back to a full reload.
  items->sections = {{"x", "a"}};
  // Deleting one item from the three known sections would leave counts of 5, 1 and 1, but the data
  // now has one section of two.
  cv->deleteItems({{0, 5}});
  EXPECT_EQ(cv->numberOfSections(), 1);
  EXPECT_EQ(cv->numberOfItems(0), 2);
  expectVisibleCellsMatchData(*cv);
}

TEST_F(CollectionViewTest, TapsSelectItemsWithTheDelegateCalls) {
  items->sections = {{"a", "b", "c", "d"}};
  layout->setItemSize({100, 100});
  // Three items fill the 300 points only without a gap, which puts "d" alone on the second line.
  layout->setMinimumInteritemSpacing(0);
  auto cv = make({0, 0, 300, 300});
  items->allowSelect = [](IndexPath p) { return p.row != 3; };
  // Content coordinates serve as window coordinates here because the view sits at the window's
  // origin and is not scrolled.
  auto centre = [&](IndexPath p) {
    const Rect f = frameOf(*cv, p);
    return ui::Point{f.midX(), f.midY()};
  };
  ui::EventSynthesizer::tap(*window, centre({0, 0}));
  ui::EventSynthesizer::tap(*window, centre({0, 2}));
  ui::EventSynthesizer::tap(*window, centre({0, 3}));  // refused by the delegate
  // In single selection the old item is reported as deselected before the new one is selected. The
  // refused tap leaves "c" selected.
  EXPECT_EQ(items->calls, (std::vector<std::string>{"select a", "deselect a", "select c"}));
  EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 2}}));
  EXPECT_TRUE(cv->cellForItem({0, 2})->isSelected());
  EXPECT_FALSE(cv->cellForItem({0, 0})->isSelected());

  items->calls.clear();
  // Switching the mode keeps the current selection, so "c" is still selected when it is tapped
  // below.
  cv->setAllowsMultipleSelection(true);
  ui::EventSynthesizer::tap(*window, centre({0, 1}));
  ui::EventSynthesizer::tap(*window, centre({0, 2}));  // a second tap deselects
  EXPECT_EQ(items->calls, (std::vector<std::string>{"select b", "deselect c"}));
  EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}}));
}

TEST_F(CollectionViewTest, IntrinsicSizeFollowsTheContentWhenAsked) {
  items->sections = {numbered(3)};
  layout->setItemSize({100, 40});
  layout->setMinimumLineSpacing(10);
  auto cv = make({0, 0, 320, 100});
  EXPECT_EQ(cv->intrinsicContentSize().height, ui::kNoIntrinsicMetric);
  cv->setIntrinsicSizeMatchesContent(true);
  EXPECT_EQ(cv->intrinsicContentSize(), (ui::Size{320, 40}));
  items->sections = {numbered(7)};
  // The paths are final positions; seven items then wrap as 3, 3 and 1.
  cv->insertItems({{0, 3}, {0, 4}, {0, 5}, {0, 6}});
  EXPECT_EQ(cv->intrinsicContentSize(), (ui::Size{320, 140}));  // three lines of 40 with two gaps of 10
}

// A background view stays behind the items and a pull-to-refresh header added after it.
TEST_F(CollectionViewTest, TheBackgroundViewStaysBehindItemsAndTheRefreshHeader) {
  items->sections = {numbered(6)};
  layout->setItemSize({100, 100});
  auto cv = make({0, 0, 320, 480});
  auto background = std::make_shared<ui::View>();
  cv->setBackgroundView(background);
  cv->setRefreshHeader(std::make_shared<ui::RefreshHeader>());
  // Cells built by the reload are added after the background and the header, so the order has to
  // survive a rebuild and not just the first layout.
  cv->reloadData();
  cv->layoutIfNeeded();
  ASSERT_FALSE(cv->indexPathsForVisibleItems().empty());
  EXPECT_EQ(cv->subviews().front(), background);
  auto cell = cv->cellForItem({0, 0});
  ui::View* hit = window->hitTest({50, 50});
  ASSERT_NE(hit, nullptr);
  // A hit on something inside the cell counts as well, since hit testing returns the deepest view.
  EXPECT_TRUE(hit == cell.get() || hit->isDescendantOf(cell.get())) << "the first item is on top of the background";
}

}  // namespace
