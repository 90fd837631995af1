/*
 * Lets a test describe a table as plain vectors and read back what the view reported. makeTable
 * ties the pieces together: it registers cells under "row", the identifier cellForRow dequeues by,
 * and makes one TextRows both data source and delegate. ScrollLog is independent of these and
 * serves scroll views.
 */
#pragma once
// A table data source over lists of texts, with a registered subtitle cell that shows the
// text of its row, and a recorder of scroll view delegate calls.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace uitest {

class TextRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  // Indexed as sections[section][row] without a range check, so it must not shrink while the table
  // still works from older counts.
  std::vector<std::vector<std::string>> sections;
  std::vector<std::string> headerTitles;
  // May be shorter than sections: with {nullopt, 30.0} and three sections, the second gets 30 and
  // the others no height of their own.
  std::vector<std::optional<double>> headerHeights;
  std::vector<std::string> selections;

  long numberOfSections(ui::TableView&) override { return long(sections.size()); }
  long numberOfRows(ui::TableView&, long s) override { return long(sections[std::size_t(s)].size()); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& t, ui::IndexPath p) override {
    auto cell = t.dequeueReusableCell("row", p);
    // Set on every call, since a dequeued cell may still carry another row's text.
    cell->textLabel().setText(sections[std::size_t(p.section)][std::size_t(p.row)]);
    return cell;
  }
  std::optional<std::string> titleForHeader(ui::TableView&, long s) override {
    if (std::size_t(s) < headerTitles.size() && !headerTitles[std::size_t(s)].empty()) return headerTitles[std::size_t(s)];
    return std::nullopt;
  }
  std::optional<double> heightForHeader(ui::TableView&, long s) override {
    return std::size_t(s) < headerHeights.size() ? headerHeights[std::size_t(s)] : std::nullopt;
  }
  void didSelectRow(ui::TableView&, ui::IndexPath p) override {
    selections.push_back(sections[std::size_t(p.section)][std::size_t(p.row)]);
  }
};

inline std::shared_ptr<ui::TableView> makeTable(const ui::Rect& frame, const std::shared_ptr<TextRows>& rows,
                                                ui::TableViewStyle style = ui::TableViewStyle::Plain) {
  auto table = std::make_shared<ui::TableView>(frame, style);
  table->registerCell("row", [](const std::string& id) {
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
  });
  table->setDataSource(rows);
  table->setDelegate(rows);
  // Comes last because loading may ask for cells, which needs the registration and the data source
  // in place.
  table->reloadData();
  return table;
}

// Every delegate call as a word, in order.
class ScrollLog : public ui::ScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  // Scroll reports are counted here and left out of calls, so the order of the other calls can be
  // compared exactly.
  int scrolls = 0;
  // Starts true and can just turn false, so it also stays true when no drag took place; check
  // scrolls or calls as well.
  bool trackingWhileDragging = true;
  void scrollViewDidScroll(ui::ScrollView& s) override {
    ++scrolls;
    if (s.isDragging() && foundation::RunLoop::main().currentMode() != foundation::RunLoopMode::Tracking) {
      trackingWhileDragging = false;
    }
  }
  void scrollViewWillBeginDragging(ui::ScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override {
    calls.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
  }
  void scrollViewDidEndDecelerating(ui::ScrollView&) override { calls.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { calls.push_back("didEndScrollingAnimation"); }
  long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

}  // namespace uitest
