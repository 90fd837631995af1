// Picker view: a drag or fling settles on a row and reports it once, a tap on a row brings
// it to the middle, rows selected from code report nothing, and reloads keep the selection
// in range. One component of 30-point rows at width 320, as the product uses it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/EventSynthesizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "tests/ui/UiTestSupport.h"

namespace {

class Rows : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
 public:
  long count = 20;
  std::vector<std::pair<long, long>> selected;  // (row, component)
  long numberOfComponents(ui::PickerView&) override { return 1; }
  long numberOfRows(ui::PickerView&, long) override { return count; }
  std::optional<double> rowHeightForComponent(ui::PickerView&, long) override { return 30; }
  std::optional<double> widthForComponent(ui::PickerView&, long) override { return 320; }
  std::optional<std::string> titleForRow(ui::PickerView&, long row, long) override {
    return "第" + std::to_string(row) + "项";
  }
  void didSelectRow(ui::PickerView&, long row, long component) override { selected.emplace_back(row, component); }
};

class PickerViewTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    picker = std::make_shared<ui::PickerView>(ui::Rect{0, 300, 320, 216});
    rows = std::make_shared<Rows>();
    picker->setDataSource(rows);
    picker->setDelegate(rows);
    window->addSubview(picker);
    window->layoutIfNeeded();
  }
  // The shown row view whose centre sits on the picker's middle line.
  std::string titleInTheMiddle() {
    const double middle = picker->bounds().height() / 2;
    for (long r = 0; r < rows->count; ++r) {
      auto v = picker->viewForRow(r, 0);
      if (!v) continue;
      const ui::Rect f = v->convertRectToView(v->bounds(), picker.get());
      if (std::fabs(f.midY() - middle) < 0.01) return std::static_pointer_cast<ui::Label>(v)->text();
    }
    return "";
  }
  std::shared_ptr<ui::PickerView> picker;
  std::shared_ptr<Rows> rows;
};

TEST_F(PickerViewTest, DragAndFlingSettleOnARowAndReportItOnce) {
  EXPECT_EQ(picker->numberOfComponents(), 1);
  EXPECT_EQ(picker->rowSize(0), (ui::Size{320, 30}));
  EXPECT_EQ(picker->selectedRow(0), 0);
  EXPECT_EQ(titleInTheMiddle(), "第0项");

  // A slow drag up by three rows does not coast: it rests on row 3.
  ui::EventSynthesizer::drag(*window, {160, 450}, {160, 360}, 30, 10.0);
  advanceSeconds(3);
  EXPECT_EQ(picker->selectedRow(0), 3);
  EXPECT_EQ(titleInTheMiddle(), "第3项");
  EXPECT_EQ(rows->selected, (std::vector<std::pair<long, long>>{{3, 0}}));

  // A fling coasts past where the finger left and still rests exactly on a row.
  ui::EventSynthesizer::drag(*window, {160, 450}, {160, 390}, 5, 0.1);
  advanceSeconds(0.1);
  EXPECT_TRUE(rows->selected.size() == 1) << "nothing is reported while the wheel still moves";
  advanceSeconds(3);
  const long row = picker->selectedRow(0);
  EXPECT_GT(row, 5);
  EXPECT_EQ(titleInTheMiddle(), "第" + std::to_string(row) + "项");
  ASSERT_EQ(rows->selected.size(), 2u);
  EXPECT_EQ(rows->selected.back(), (std::pair<long, long>{row, 0}));

  // A fling past the last row rests on the last row.
  for (int i = 0; i < 3; ++i) ui::EventSynthesizer::drag(*window, {160, 500}, {160, 320}, 5, 0.05);
  advanceSeconds(3);
  EXPECT_EQ(picker->selectedRow(0), rows->count - 1);
  EXPECT_EQ(rows->selected.back(), (std::pair<long, long>{rows->count - 1, 0}));
}

TEST_F(PickerViewTest, TapOnARowBringsItToTheMiddleAndReportsIt) {
  // The middle band is 93...123 inside the picker; the row below it is row 1.
  ui::EventSynthesizer::tap(*window, {160, 300 + 108 + 30});
  advanceSeconds(1);
  EXPECT_EQ(picker->selectedRow(0), 1);
  EXPECT_EQ(titleInTheMiddle(), "第1项");
  EXPECT_EQ(rows->selected, (std::vector<std::pair<long, long>>{{1, 0}}));
}

TEST_F(PickerViewTest, SelectingFromCodeReportsNothingAndReloadsKeepTheSelectionInRange) {
  picker->selectRow(7, 0, false);
  EXPECT_EQ(picker->selectedRow(0), 7);
  EXPECT_EQ(titleInTheMiddle(), "第7项");
  picker->selectRow(12, 0, true);
  advanceSeconds(0.15);
  EXPECT_EQ(titleInTheMiddle(), "") << "an animated selection moves over time";
  advanceSeconds(0.5);
  EXPECT_EQ(picker->selectedRow(0), 12);
  EXPECT_EQ(titleInTheMiddle(), "第12项");
  EXPECT_TRUE(rows->selected.empty());

  rows->count = 5;
  picker->reloadAllComponents();
  EXPECT_EQ(picker->numberOfRows(0), 5);
  EXPECT_EQ(picker->selectedRow(0), 4);
  EXPECT_EQ(titleInTheMiddle(), "第4项");
  rows->count = 0;
  picker->reloadComponent(0);
  EXPECT_EQ(picker->selectedRow(0), -1);
  picker->selectRow(3, 0, false);  // nothing to select: no crash, nothing reported
  picker->selectRow(0, 4, false);  // no such component
  EXPECT_TRUE(rows->selected.empty());
}

}  // namespace
