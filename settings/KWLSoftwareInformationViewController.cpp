/*
 * Shows a fixed table whose rows each push a web page. viewDidLoad builds the table and makes this
 * screen its data source and delegate; a tap then goes through didSelectRow to showPage, which
 * builds the address and pushes the page.
 */
#include "settings/KWLSoftwareInformationViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "settings/KWLSoftwareInfoTableViewCell.h"
#include "settings/KWLWebViewController.h"
#include "settings/KWLTopBarInset.h"

KWLSoftwareInformationViewController::~KWLSoftwareInformationViewController() {
  // The table is null if the view was never loaded.
  if (tableView_) {
    tableView_->setDataSource({});
    tableView_->setDelegate({});
  }
}

void KWLSoftwareInformationViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(KWLLocalizedString("软件信息"));
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  tableView_ = std::make_shared<ui::TableView>(ui::Screen::main().bounds(), ui::TableViewStyle::Plain);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto background = std::make_shared<ui::View>(ui::Screen::main().bounds());
  background->setBackgroundColor(ui::Color::patternImage(ui::Image::named("bg-pattern")));
  tableView_->setBackgroundView(background);
  // The same 55 stands in heightForRow and in the cell's kRowHeight, from which its frames are
  // laid out; change all three together.
  tableView_->setRowHeight(55);
  // shared_from_this needs a shared_ptr that already owns the screen, so this cannot move into a
  // constructor.
  auto self = std::static_pointer_cast<KWLSoftwareInformationViewController>(shared_from_this());
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
  view()->addSubview(tableView_);
  tableView_->reloadData();
}

std::shared_ptr<ui::TableViewCell> KWLSoftwareInformationViewController::cellForRow(ui::TableView& table,
                                                                                   ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLSoftwareInfoTableViewCell>(
      table.dequeueReusableCell(KWLSoftwareInfoTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<KWLSoftwareInfoTableViewCell>();
  cell->setupSoftwareInfoCellWith(path);
  return cell;
}

void KWLSoftwareInformationViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, false);
  // The row numbers follow the order of kTitles in the cell, so reordering the titles means
  // reordering these branches.
  if (path.row == 0) showAboutWebView();
  else if (path.row == 1) showHelpWebView();
  else if (path.row == 2) showTermsWebView();
}

void KWLSoftwareInformationViewController::showAboutWebView() { showPage("关于我们", "about"); }
void KWLSoftwareInformationViewController::showHelpWebView() { showPage("帮助中心", "help"); }
void KWLSoftwareInformationViewController::showTermsWebView() { showPage("用户协议", "terms"); }

void KWLSoftwareInformationViewController::showPage(const char* title, const char* path) {
  // "help" becomes the site root plus "/help" with the language as a query item. This constructor
  // gives the page neither a share button nor web navigation buttons.
  auto page = std::make_shared<KWLWebViewController>(KWLLocalizedString(title), KWLWebViewController::webViewURLWithPath(path));
  if (navigationController()) navigationController()->pushViewController(page, true);
}

void KWLSoftwareInformationViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  // A bar whose bottom edge is at 64 gives a top inset of 74. Calling this again on appearance
  // costs little, as the helper returns early when the inset already matches.
  if (tableView_) KWLApplyTopBarInset(*this, *tableView_, 10);
}

void KWLSoftwareInformationViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  if (tableView_) KWLApplyTopBarInset(*this, *tableView_, 10);
}
