/*
 * Installs a table the size of the main screen as the view, in the style chosen at construction.
 */
#include "app/ui/KWLBaseTableViewController.h"

#include "platform/ui/Screen.h"

void KWLBaseTableViewController::loadView() {
  setView(std::make_shared<ui::TableView>(ui::Screen::main().bounds(), style_));
}

std::shared_ptr<ui::TableView> KWLBaseTableViewController::tableView() {
  // Gives null when the view is not a table.
  return std::dynamic_pointer_cast<ui::TableView>(view());
}
