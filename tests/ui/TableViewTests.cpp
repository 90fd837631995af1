// Table view: reuse while scrolling a long list, batch updates keeping data and cells in
// step, section geometry, selection through taps, and swipe buttons.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "tests/ui/ListTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace {

using ui::IndexPath;

// The tests edit the rows object first and then tell the table what changed, since the table
// checks its own counts against this data source.
class TableViewTest : public uitest::UiTest {
 protected:
  std::shared_ptr<uitest::TextRows> rows = std::make_shared<uitest::TextRows>();

  // Every visible cell shows its own row's text, and the visible rows are exactly the ones
  // that meet the bounds.
  void expectVisibleCellsMatchData(ui::TableView& table) {
    for (const auto& p : table.indexPathsForVisibleRows()) {
      auto cell = table.cellForRow(p);
      // A fatal assertion leaves only this helper, and the calling test goes on with its next
      // line.
      ASSERT_TRUE(cell);
      // The table's paths index the data directly, so the table must have taken in the current
      // data before this helper is called.
      EXPECT_EQ(cell->textLabel().text(), rows->sections[std::size_t(p.section)][std::size_t(p.row)])
          << "row " << p.section << "." << p.row;
      EXPECT_EQ(cell->frame(), table.rectForRow(p));
    }
    // Comparing whole lists also catches a row that is missing, extra or out of order, which the
    // loop above cannot see.
    EXPECT_EQ(table.indexPathsForVisibleRows(), table.indexPathsForRowsInRect(table.bounds()));
  }
  static std::vector<std::string> numbered(int n, const std::string& prefix = "") {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(prefix + std::to_string(i));
    return v;
  }
};

TEST_F(TableViewTest, ScrollingAThousandRowsReusesAboutOneScreenOfCells) {
  rows->sections = {numbered(1000)};
  auto table = uitest::makeTable({0, 0, 375, 667}, rows);
  window->addSubview(table);
  const std::size_t onScreen = table->visibleCells().size();
  EXPECT_EQ(onScreen, 16u);  // ceil(667 / 44) rows meet the bounds
  // With rows of 44 points the content is 44000 tall and the last offset is 43333. Steps of 667
  // stop at 42688, so the jump after the loop is needed to test the very end.
  for (double y = 0; y <= table->maximumContentOffset().y; y += 667) {
    table->setContentOffset({0, y});
    expectVisibleCellsMatchData(*table);
  }
  table->setContentOffset({0, table->maximumContentOffset().y});
  expectVisibleCellsMatchData(*table);
  // One cell more than the first screen is allowed because an offset in the middle of a row can
  // touch 17 rows. From 40 to 707, for example, the view meets rows 0 to 16.
  EXPECT_LE(table->cellsCreated(), onScreen + 1);
  EXPECT_EQ(table->cellForRow({0, 999})->textLabel().text(), "999");
  EXPECT_EQ(table->cellForRow({0, 0}), nullptr) << "rows off screen have no cell";
}

TEST_F(TableViewTest, BatchUpdatesKeepDataRowsAndVisibleCellsInStep) {
  rows->sections = {{"a", "b", "c", "d", "e", "f"}, {"p", "q"}};
  auto table = uitest::makeTable({0, 0, 375, 667}, rows);
  window->addSubview(table);
  // These two pointers are kept to prove later that the same cell objects survive, not just cells
  // with equal text.
  auto cellB = table->cellForRow({0, 1});
  auto cellE = table->cellForRow({0, 4});

  // Delete "c", insert "x" at the top, move "e" to the end, and add a new section.
  rows->sections = {{"x", "a", "b", "d", "f", "e"}, {"p", "q"}, {"n1", "n2"}};
  // Deletes and the source of a move use row numbers from before the batch, while inserts and the
  // target of a move use numbers from after it. Taking out "c" and "e" leaves a b d f, then "x"
  // goes in at 0 and "e" at 5, which gives x a b d f e. So "b" goes from row 1 to row 2 and "e"
  // from row 4 to row 5.
  table->beginUpdates();
  table->deleteRows({{0, 2}});
  table->insertRows({{0, 0}});
  table->moveRow({0, 4}, {0, 5});
  table->insertSections({2});
  table->endUpdates();

  EXPECT_EQ(table->numberOfSections(), 3);
  EXPECT_EQ(table->numberOfRows(0), 6);
  EXPECT_EQ(table->numberOfRows(2), 2);
  expectVisibleCellsMatchData(*table);
  EXPECT_EQ(table->cellForRow({0, 2}), cellB) << "a row that stays keeps its cell";
  EXPECT_EQ(table->cellForRow({0, 5}), cellE) << "a moved row keeps its cell";

  // Delete a whole section and move a row across sections.
  rows->sections = {{"x", "a", "b", "d", "f"}, {"e", "p", "q"}};
  table->performBatchUpdates([&] {
    table->deleteSections({2});
    // Row 5 is where the first batch left "e". Section 1 grows from two rows to three.
    table->moveRow({0, 5}, {1, 0});
  });
  EXPECT_EQ(table->numberOfRows(1), 3);
  expectVisibleCellsMatchData(*table);
  EXPECT_EQ(table->cellForRow({1, 0}), cellE);
}

TEST_F(TableViewTest, AnUpdateThatDoesNotMatchTheDataReloadsInsteadOfBreaking) {
  rows->sections = {{"a", "b", "c"}};
  auto table = uitest::makeTable({0, 0, 375, 667}, rows);
  window->addSubview(table);
  // Each case pairs new data with an update that does not lead to it. The table must end up
  // showing the data, whatever the update said.
  struct Case {
    const char* name;
    std::vector<std::string> newData;
    std::function<void()> update;
  };
  // Comparing row counts is not enough to find all of these. Deleting row 7 of 3 leaves the
  // expected count of 2, so the path itself must be checked. The two moves also keep the count at
  // 3, and only their shared target gives them away.
  const Case cases[] = {
      {"insert without new data", {"a", "b", "c"}, [&] { table->insertRows({{0, 1}}); }},
      {"new data without an insert", {"a", "b", "c", "d"}, [&] { table->reloadRows({{0, 0}}); }},
      {"delete past the end", {"a", "b"}, [&] { table->deleteRows({{0, 7}}); }},
      {"row in a missing section", {"a", "b", "c", "d"}, [&] { table->insertRows({{4, 0}}); }},
      {"two moves to one place", {"a", "b", "c"}, [&] {
         table->beginUpdates();
         table->moveRow({0, 0}, {0, 2});
         table->moveRow({0, 1}, {0, 2});
         table->endUpdates();
       }},
  };
  for (const auto& c : cases) {
    rows->sections = {c.newData};
    c.update();
    EXPECT_EQ(table->numberOfRows(0), long(c.newData.size())) << c.name;
    expectVisibleCellsMatchData(*table);
    // Each case starts from the same three rows, and the reload brings the table back in step
    // before the next update runs.
    rows->sections = {{"a", "b", "c"}};
    table->reloadData();
  }
}

TEST_F(TableViewTest, GroupedSectionsUseDefaultsForZeroHeightsAndPlainHeadersStayPinned) {
  rows->sections = {{"a", "b"}, {"c", "d", "e"}};
  rows->headerTitles = {"first", ""};
  rows->headerHeights = {0.0, 0.001};
  auto grouped = uitest::makeTable({0, 0, 375, 667}, rows, ui::TableViewStyle::Grouped);
  grouped->setRowHeight(50);
  // Section 0: header 35 (a zero height means the default), 2 rows, footer 10.
  EXPECT_EQ(grouped->rectForHeader(0), ui::Rect(0, 0, 375, 35));
  // The header of 35 and one row of 50 put the second row at 85. The section's rows end at 135,
  // where the footer begins.
  EXPECT_EQ(grouped->rectForRow({0, 1}), ui::Rect(0, 85, 375, 50));
  EXPECT_EQ(grouped->rectForFooter(0), ui::Rect(0, 135, 375, 10));
  // Section 1: a header of 0.001 is kept as given.
  EXPECT_DOUBLE_EQ(grouped->rectForHeader(1).height(), 0.001);
  // The first section ends at 145, so the tiny header pushes the next row to 145.001. The content
  // then adds three rows of 50 and a footer of 10.
  EXPECT_DOUBLE_EQ(grouped->rectForRow({1, 0}).y(), 145.001);
  EXPECT_DOUBLE_EQ(grouped->contentSize().height, 145.001 + 150 + 10);
  window->addSubview(grouped);
  auto title = std::dynamic_pointer_cast<ui::TableViewHeaderFooterView>(grouped->headerViewForSection(0));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->textLabel().text(), "first");

  rows->sections = {numbered(20, "a"), numbered(20, "b")};
  rows->headerTitles = {"A", "B"};
  // With no heights given, the plain table falls back to its own default header of 22.
  rows->headerHeights = {};
  auto plain = uitest::makeTable({0, 0, 375, 400}, rows);
  window->addSubview(plain);
  EXPECT_EQ(plain->rectForHeader(0).height(), 22);
  plain->setContentOffset({0, 300});
  // The header's frame is in content coordinates, so staying at the top of the view means that its
  // y equals the offset.
  EXPECT_EQ(plain->headerViewForSection(0)->frame().y(), 300) << "the header stays at the top of its section";
  // The first section ends at 22 + 20 * 44 = 902 and the view starts at 892, which leaves 10
  // points for a header of 22. Its bottom stops at 902, so its top lies at 880, above the visible
  // part.
  plain->setContentOffset({0, 22 + 20 * 44 - 10});
  EXPECT_EQ(plain->headerViewForSection(0)->frame().y(), 22 + 20 * 44 - 22) << "pushed up by the section's end";
}

TEST_F(TableViewTest, TapsHighlightAndSelectThroughTheDelegate) {
  rows->sections = {{"a", "b", "c"}};
  auto table = uitest::makeTable({0, 0, 375, 667}, rows);
  window->addSubview(table);
  // Rows are 44 points tall, so y = 64 falls in row 1, and the later tap at 108 falls in row 2.
  ui::EventSynthesizer::tap(*window, {100, 44 + 20});
  EXPECT_EQ(rows->selections, std::vector<std::string>{"b"});
  // The outer parentheses are needed because the preprocessor would split the macro's arguments at
  // the comma inside the braces.
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());
  ui::EventSynthesizer::tap(*window, {100, 88 + 20});
  EXPECT_FALSE(table->cellForRow({0, 1})->isSelected()) << "single selection moves";
  table->deselectRow({0, 2}, true);
  EXPECT_FALSE(table->indexPathForSelectedRow());
  // Three rows end at 132, well above this tap. The count stays at the two earlier selections, "b"
  // and "c".
  ui::EventSynthesizer::tap(*window, {100, 600});
  EXPECT_EQ(rows->selections.size(), 2u) << "a tap below the rows selects nothing";
}

class SwipeLog : public ui::SwipeTableViewCellDelegate {
 public:
  std::vector<std::size_t> taps;
  void didTriggerRightButton(ui::TableViewCell&, std::size_t index) override { taps.push_back(index); }
};

TEST_F(TableViewTest, SwipeRevealsButtonsOfTheirOwnWidthsAndReportsTaps) {
  rows->sections = {{"a", "b", "c"}};
  auto table = uitest::makeTable({0, 0, 375, 667}, rows);
  window->addSubview(table);
  auto swipe = std::make_shared<SwipeLog>();
  // Two rows get buttons because the end of the test swipes the second one to close the first.
  for (long r = 0; r < 2; ++r) {
    auto cell = table->cellForRow({0, r});
    cell->addRightButton("标为已读", ui::Color::grayColor());
    cell->addRightButton("聊天删除", ui::Color::redColor());
    cell->setRightButtonWidths({120, 80});
    cell->setSwipeDelegate(swipe);
  }
  auto first = table->cellForRow({0, 0});
  // The finger moves 250 points sideways and drifts 2 points down. It goes farther than the
  // buttons are wide, yet the row must settle at 120 + 80 = 200.
  ui::EventSynthesizer::drag(*window, {300, 20}, {50, 22}, 10, 0.2);
  advanceSeconds(0.5);
  EXPECT_TRUE(first->isShowingRightButtons());
  EXPECT_EQ(first->revealedOffset(), 200);
  EXPECT_EQ(table->contentOffset().y, 0) << "a sideways swipe does not scroll the table";
  // The buttons sit against the right edge: 375 - 200 = 175 for the first, and 175 + 120 = 295 for
  // the second.
  EXPECT_EQ(first->rightButtons()[0]->frame(), ui::Rect(175, 0, 120, 44));
  EXPECT_EQ(first->rightButtons()[1]->frame(), ui::Rect(295, 0, 80, 44));

  // x = 330 lies between 295 and 375, so the second button, index 1, takes the tap.
  ui::EventSynthesizer::tap(*window, {330, 20});
  EXPECT_EQ(swipe->taps, std::vector<std::size_t>{1});

  // A zero width hides its button; the rest close up to the edge.
  first->setRightButtonWidths({0, 80});
  // Layout is run at once so that the frames and the hidden flag below reflect the new widths.
  first->layoutIfNeeded();
  EXPECT_TRUE(first->rightButtons()[0]->isHidden());
  EXPECT_EQ(first->revealedOffset(), 80);
  EXPECT_EQ(first->rightButtons()[1]->frame(), ui::Rect(295, 0, 80, 44));

  // Swiping another row closes this one.
  ui::EventSynthesizer::drag(*window, {300, 64}, {50, 66}, 10, 0.2);
  advanceSeconds(0.5);
  EXPECT_FALSE(first->isShowingRightButtons());
  EXPECT_TRUE(table->cellForRow({0, 1})->isShowingRightButtons());
  EXPECT_TRUE(rows->selections.empty()) << "swipes and button taps select no row";
}

// The background view stays behind the rows and the pull-to-refresh views, whichever of
// them comes first.
TEST_F(TableViewTest, TheBackgroundViewStaysBehindRowsAndRefreshViews) {
  rows->sections = {numbered(3)};
  auto table = uitest::makeTable({0, 0, 320, 480}, rows);
  window->addSubview(table);
  auto background = std::make_shared<ui::View>();
  // The background is set before the refresh views here and replaced after them below, so both
  // orders are covered.
  table->setBackgroundView(background);
  table->setRefreshHeader(std::make_shared<ui::RefreshHeader>());
  table->setRefreshFooter(std::make_shared<ui::RefreshFooter>());
  // Reloading and laying out puts the cells in place before the order of the subviews is checked.
  table->reloadData();
  table->layoutIfNeeded();
  ASSERT_FALSE(table->subviews().empty());
  // The front of the list is the rearmost view, since later subviews lie above earlier ones.
  EXPECT_EQ(table->subviews().front(), background);
  for (const auto& p : table->indexPathsForVisibleRows()) EXPECT_NE(table->cellForRow(p)->superview(), nullptr);
  ui::View* hit = window->hitTest({160, 20});
  ASSERT_NE(hit, nullptr);
  // The hit may be the cell itself or a view inside it, such as its label. Both count as reaching
  // the row.
  EXPECT_TRUE(hit == table->cellForRow({0, 0}).get() || hit->isDescendantOf(table->cellForRow({0, 0}).get()))
      << "a touch on a row reaches the row";

  auto replacement = std::make_shared<ui::View>();
  table->setBackgroundView(replacement);
  EXPECT_EQ(background->superview(), nullptr);
  EXPECT_EQ(table->subviews().front(), replacement);
}

}  // namespace
