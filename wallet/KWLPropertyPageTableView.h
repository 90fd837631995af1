#pragma once
// What the wallet's pages share: a grouped table that is its own data source and delegate,
// with a header of a caption, a big figure and a line under it, rows of title and value in
// sections, and the server's tip as the footer (only a text changes it). A tap on a row
// goes to rowTapped(); the page ignores taps for 1 s after one. Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/TableView.h"
#include "wallet/KWLDefaultCellModel.h"

namespace ui {
class Label;
}
namespace foundation {
class Timer;
}

// The localized `format` with each "%@" replaced by the next argument.
std::string kwl_localizedFormat(std::string_view format, const std::vector<std::string>& args);

class KWLPropertyPageTableView : public ui::TableView, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  KWLPropertyPageTableView(double headerHeight, std::string caption);
  ~KWLPropertyPageTableView() override;
  // Makes the page its own data source and delegate (call once it is owned by a shared_ptr).
  void adopt();

  void setSections(KWLDefaultCellSections sections);
  const KWLDefaultCellSections& sections() const { return sections_; }
  // The tip under the rows; anything but a text leaves the footer as it was.
  virtual void updateFooterInfo(const std::optional<std::string>& tip);
  ui::Label& figureLabel() { return *figure_; }
  ui::Label& lineLabel() { return *line_; }
  ui::Label* footerLabel() { return footerLabel_.get(); }
  ui::View& headerContent() { return *header_; }

  // Counts the figure from `from` to `to` in steps over about 2 s, one unit a step at
  // most 200 steps; `format` makes the text of each step.
  void countFigure(double from, double to, std::function<std::string(double)> format);

  long numberOfSections(ui::TableView&) override { return static_cast<long>(sections_.size()); }
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long) override { return 20; }
  std::optional<double> heightForFooter(ui::TableView&, long) override { return 0.0001; }
  void didSelectRow(ui::TableView& table, ui::IndexPath path) override;

 protected:
  virtual void configureCell(ui::TableViewCell& cell, ui::IndexPath path);
  virtual void rowTapped(ui::IndexPath) {}
  virtual double footerExtraHeight() const { return 0; }
  virtual void layoutFooterExtra(ui::View&, double /*top*/) {}

  KWLDefaultCellSections sections_;
  std::shared_ptr<ui::View> header_;
  std::shared_ptr<ui::Label> caption_, figure_, line_;
  std::shared_ptr<ui::View> footer_;
  std::shared_ptr<ui::Label> footerLabel_;
  std::shared_ptr<foundation::Timer> countTimer_;
  std::shared_ptr<foundation::Timer> tapTimer_;
};
