#pragma once
// The grouped table of the account verification and linked accounts screens: section 0
// holds verification rows (a tap calls authenResponse with the row's tag), section 1
// linked-account rows (only their bind button reacts: bindResponse with the network's tag
// and whether the account is bound, at most once per 0.5 s per button). An optional
// notice line sits above the table. The view is its own data source and delegate.
// Main queue only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/KWLAccAuthenRow.h"
#include "platform/ui/TableView.h"

namespace ui {
class Label;
class Control;
}

class KWLAccAuthenticationView : public ui::TableView, public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  using Sections = std::vector<std::vector<KWLAccAuthenRow>>;
  static constexpr double kVerificationRowHeight = 44;
  static constexpr double kBindingRowHeight = 64;
  static constexpr double kTipsHeight = 22;
  static constexpr double kBindButtonPauseSeconds = 0.5;

  // A new, empty grouped table.
  static std::shared_ptr<KWLAccAuthenticationView> accAuthenticationView();
  KWLAccAuthenticationView();

  // Stores the rows and reloads; a non-empty tips text becomes the notice line above the
  // table (an empty one leaves an earlier line in place). No rows: nothing happens.
  void updateWithDataSource(const std::optional<Sections>& dataSource, const std::optional<std::string>& tips);

  const Sections& dataSourceArr() const { return dataSourceArr_; }
  std::function<void(long tag)> authenResponse;
  std::function<void(long tag, bool bound)> bindResponse;
  ui::View& headerView();
  ui::Label& headerLabel();

  // What a bind button's touch does.
  void bindAccount(ui::Control& button);

  using ui::TableView::cellForRow;
  using ui::TableView::numberOfRows;
  using ui::TableView::numberOfSections;
  long numberOfSections(ui::TableView&) override;
  long numberOfRows(ui::TableView&, long section) override;
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override;
  std::optional<double> heightForHeader(ui::TableView&, long section) override;
  void didSelectRow(ui::TableView&, ui::IndexPath path) override;

 private:
  const KWLAccAuthenRow* row(ui::IndexPath path) const;
  Sections dataSourceArr_;
  std::shared_ptr<ui::View> headerView_;
  std::shared_ptr<ui::Label> headerLabel_;
};
