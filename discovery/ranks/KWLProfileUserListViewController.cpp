/*
 * Turns the ranked list screen into a plain user list with its own title, back button and cell
 * class. The view model is the single source of rows: the cell and height callbacks look up the
 * same row model by index, so they agree as long as the table is reloaded when the list changes.
 */
#include "discovery/ranks/KWLProfileUserListViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "platform/ui/NavigationController.h"
#include "profile/lists/KWLSearchFriendCell.h"

KWLProfileUserListViewController::KWLProfileUserListViewController(std::shared_ptr<KWLRankBaseViewModel> viewModel,
                                                                   std::string title)
    : KWLRankViewController(std::move(viewModel)), untranslatedTitle_(std::move(title)) {}

KWLProfileUserListViewController::~KWLProfileUserListViewController() {
  // The table is touched only if the view was loaded. Clearing both links keeps a table that
  // outlives this controller from calling into it.
  if (isViewLoaded()) {
    tableView().setDataSource({});
    tableView().setDelegate({});
  }
}

void KWLProfileUserListViewController::viewDidLoad() {
  // The base builds the table and activates the list, which asks for the first page.
  KWLRankViewController::viewDidLoad();
  // Translated at load time, not in the constructor, so the title follows the language in force
  // when the view loads.
  setTitle(KWLLocalizedString(untranslatedTitle_));
  tableView().registerCellClass<KWLSearchFriendCell>(kReuseIdentifier);
  std::weak_ptr<KWLProfileUserListViewController> weak = weakAs<KWLProfileUserListViewController>();
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    auto self = weak.lock();
    if (self && self->navigationController()) self->navigationController()->popViewController(true);
  });
}

std::shared_ptr<ui::TableViewCell> KWLProfileUserListViewController::cellForRow(ui::TableView& table,
                                                                                ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLSearchFriendCell>(table.dequeueReusableCell(kReuseIdentifier, path));
  // A cell of another class under this identifier gives a blank default cell instead of a null
  // one.
  if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
  // Set on every pass, since a reused cell keeps the state of its former row. With 20 rows, row 19
  // hides the line; once more are appended, it shows again.
  cell->lineView().setHidden(path.row == viewModel()->numebrOfRankingCellViewModels() - 1);
  cell->setViewModel(viewModel()->rankingCellViewModelAtIndexPath(path.row));
  return cell;
}

std::optional<double> KWLProfileUserListViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  auto row = viewModel()->rankingCellViewModelAtIndexPath(path.row);
  // An index outside the list has no row model and gets height 0.
  return row ? KWLSearchFriendCell::cellHeightWithViewModel(*row) : 0.0;
}
