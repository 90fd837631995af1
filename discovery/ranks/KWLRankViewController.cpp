/*
 * Shows the rows of one board in a table and drives its paging. Loading the view sets up the
 * table, the refresh header, the footer and the reload subscription, and then activates the view
 * model. Header and footer ask the model for data, and its answers arrive in handleReload, which
 * updates the table, the warning and the empty view. A tap on a row is looked up in the model and
 * leads to the player or the profile card.
 */
#include "discovery/ranks/KWLRankViewController.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEmptyView.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/ranks/KWLRankCell.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TopBarMessage.h"
#include "profile/KWLProfileCardView.h"

// The model must not be null: it is used without a test from viewDidLoad on.
KWLRankViewController::KWLRankViewController(std::shared_ptr<KWLRankBaseViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLRankViewController::~KWLRankViewController() {
  // The view model is shared and may outlive this screen, so its subscriptions are ended here.
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLRankViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
  tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
  tableView_->setDataSource(weakAs<KWLRankViewController>());
  tableView_->setDelegate(weakAs<KWLRankViewController>());
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setShowsHorizontalScrollIndicator(false);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  tableView_->registerCell(KWLRankCell::kReuseIdentifier,
                           [](const std::string& id) { return std::make_shared<KWLRankCell>(id); });
  // The rows start 64 points down. The offset has to match: at 0 the first row would begin at the
  // table's top edge, inside the inset.
  tableView_->setContentInset({64, 0, 0, 0});
  tableView_->setContentOffset({0, -64});
  // Applies a flag that setScrollToTopEnabled may have stored before the table existed.
  tableView_->setScrollsToTop(scrollsToTop_);
  view()->addSubview(tableView_);
  std::weak_ptr<KWLRankViewController> weak = weakAs<KWLRankViewController>();
  // The table is owned by this screen and its handlers capture weakly, so they do not keep the
  // screen alive. A pull on the header passes true, the footer passes false.
  kwl_addGifRefreshHeaderWithHandler(*tableView_, [weak] {
    if (auto self = weak.lock()) self->viewModel_->fetchRankingRefresh(true);
  });
  kwl_addLoadMoreFooterWithHandler(
      *tableView_,
      [weak] {
        if (auto self = weak.lock()) self->viewModel_->fetchRankingRefresh(false);
      },
      viewModel_->loadFinishSignal());
  languageObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLChangeLanguageNotification, [weak](const foundation::Notification&) {
        if (auto self = weak.lock()) self->tableView_->reloadData();
      });
  subscriptions_.push_back(viewModel_->reloadSubject().subscribe([weak](const KWLRankReload& reload) {
    if (auto self = weak.lock()) self->handleReload(reload);
  }));
  // Stays last: activation starts the first request, and a reload sent during this very call
  // already finds the table and the subscription.
  viewModel_->setActive(true);
}

void KWLRankViewController::handleReload(const KWLRankReload& reload) {
  // Done for each outcome; after an error the header would otherwise go on spinning.
  kwl_refreshHeaderEndRefreshing(*tableView_);
  if (reload.kind == KWLRankReload::Kind::requestFailed) {
    // Only a failed request is news to the user: the end of the list and a pull refused
    // while a page loads are not network failures.
    const std::string text = KWLNetworkingManager::errorMessage(reload.error);
    std::weak_ptr<KWLRankViewController> weak = weakAs<KWLRankViewController>();
    // The text is worked out beforehand and copied in, since the reload reference need not outlive
    // this call. The screen may be gone when the timer fires, hence the weak pointer.
    warningTimer_ = foundation::afterSeconds(0.5, [weak, text] {
      if (auto self = weak.lock()) ui::TopBarMessage::show(*self->view(), text);
    });
  } else if (!reload.isError()) {
    tableView_->reloadData();
  }
  // Runs after errors too: a failed first request with 0 rows shows the tip, while a failed later
  // page with 20 rows leaves the list visible.
  showBlankView(viewModel_->numebrOfRankingCellViewModels() == 0);
}

void KWLRankViewController::scrollToTop() {
  if (tableView_) kwl_scrollToTopAnimated(*tableView_, true);
}

void KWLRankViewController::setScrollToTopEnabled(bool enabled) {
  // A board not shown yet keeps the flag: loading its view would fetch its first page.
  scrollsToTop_ = enabled;
  if (tableView_) tableView_->setScrollsToTop(enabled);
}

// Needs the table, so it may run only after viewDidLoad. The empty view is built on the first
// call, even one that hides it.
void KWLRankViewController::showBlankView(bool show) {
  if (!emptyView_) {
    const auto screen = ui::Screen::main().bounds();
    // On a screen 667 points high this gives 667 - 64 - 49 - 40 = 514.
    emptyView_ = std::make_shared<KWLEmptyView>(ui::Rect{0, 0, screen.width(), screen.height() - 64 - 49 - 40});
    emptyView_->emptyTip(viewModel_->emptyTip());
    tableView_->addSubview(emptyView_);
    tableView_->bringSubviewToFront(emptyView_.get());
  }
  emptyView_->setHidden(!show);
}

void KWLRankViewController::showProfile(const std::shared_ptr<KWLUser>& user) {
  KWLProfileCardView::showProfileCardWithUser(user, nullptr);
}

void KWLRankViewController::showBroadcastByID(std::int64_t broadcastID, unsigned long loopType) {
  KWLShellHooks::showPlayerViewControllerWithBroadcastByID(broadcastID, loopType);
}

long KWLRankViewController::numberOfRows(ui::TableView&, long) { return viewModel_->numebrOfRankingCellViewModels(); }

std::shared_ptr<ui::TableViewCell> KWLRankViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLRankCell>(table.dequeueReusableCell(KWLRankCell::kReuseIdentifier, path));
  // Without a rank cell a plain one is returned, so the table still receives a cell.
  if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
  // The last row has no line below it: with 20 rows, row 19 hides it. The flag is written for each
  // row because a reused cell may have been the last one before.
  cell->lineView().setHidden(path.row == viewModel_->numebrOfRankingCellViewModels() - 1);
  cell->setRankViewModel(viewModel_->rankingCellViewModelAtIndexPath(path.row));
  return cell;
}

std::optional<double> KWLRankViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  // An index for which the model returns no row gets height 0.
  auto row = viewModel_->rankingCellViewModelAtIndexPath(path.row);
  return row ? KWLRankCell::cellHeightWithViewModel(*row) : 0.0;
}

void KWLRankViewController::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // A row that is not on screen may have no cell, so the result is tested.
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
}

void KWLRankViewController::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(ui::Color::whiteColor());
}

void KWLRankViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  if (auto row = viewModel_->rankingCellViewModelAtIndexPath(path.row)) {
    const auto& user = row->user();
    // The live flag dates from the last setUser, while the broadcast identifier is read now and
    // dereferenced below. Both are needed: a user whose identifier has been cleared since then
    // gets the profile card.
    if (row->isLive() && user->liveBroadcastID()) {
      showBroadcastByID(*user->liveBroadcastID(), viewModel_->loopType());
    } else {
      showProfile(user);
    }
  }
  // Runs even when the model had no row, so the selection does not stay marked.
  table.deselectRow(path, true);
}
