#pragma once
// The table base: a screen whose view is a table (plain unless given), and nothing beyond
// that (no page reporting, no orientation lock). Main thread only.
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class KWLBaseTableViewController : public ui::ViewController {
 public:
  explicit KWLBaseTableViewController(ui::TableViewStyle style = ui::TableViewStyle::Plain) : style_(style) {}

  void loadView() override;
  // The view, as a table.
  std::shared_ptr<ui::TableView> tableView();

 private:
  ui::TableViewStyle style_;
};
