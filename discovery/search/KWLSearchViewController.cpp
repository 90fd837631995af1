/*
 * Shows suggested users in titled sections or, during a search, the users found. viewModel_ owns
 * the rows and the mode, and the table callbacks read both from it on each call. The search bar
 * and the load-more footer start fetches; the answers come back through three subjects, which
 * reload the table or switch the two empty views. Following all suggestions is started from a
 * button in the first section's header, which followAllBtn_ keeps within reach for the reply.
 */
#include "discovery/search/KWLSearchViewController.h"

#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEmptyView.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/search/KWLSearchBar.h"
#include "models/app/KWLUser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "profile/KWLProfileCardView.h"
#include "profile/lists/KWLSearchFriendCell.h"
#include "settings/KWLAuthorizationView.h"

namespace {
// Registering and dequeuing must use the same identifier, or cellForRow would not get its search
// cell.
constexpr const char* kCell = "friendCell";
const ui::Color kGrey = ui::Color::rgb255(164, 164, 164);
}  // namespace

KWLSearchViewController::KWLSearchViewController(std::shared_ptr<KWLSearchViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

KWLSearchViewController::~KWLSearchViewController() {
  // Ends the view model's subscriptions with the screen, since the model is shared and may live
  // longer. Empty entries are skipped.
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

// Builds the views first, then subscribes and activates the view model last. The handlers use
// tableView_ without a check, so it has to exist before the first event.
void KWLSearchViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  std::weak_ptr<KWLSearchViewController> weak = weakAs<KWLSearchViewController>();
  // The screen closes itself when the player starts.
  playerObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLPlayerStartNotification, [weak](const foundation::Notification&) {
        if (auto self = weak.lock()) self->dismissViewController(true);
      });

  const double w = ui::Screen::main().bounds().width();
  searchBar_ = KWLSearchBar::make({0, 0, w - 30, 44});
  // The screen owns the bar and the bar owns this action, so a strong capture would keep both
  // alive for good.
  searchBar_->setSearchButtonClicked([weak] {
    if (auto self = weak.lock()) self->searchBarSearchButtonClicked();
  });
  searchBar_->setCancelButtonClicked([weak] {
    if (auto self = weak.lock()) self->searchBarCancelButtonClicked();
  });
  navigationItem().setTitleView(searchBar_);

  tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
  tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
  // The list starts below the navigation bar, as the bar's automatic insets would place it.
  tableView_->setContentInset({64, 0, 0, 0});
  tableView_->setContentOffset({0, -64});
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setShowsHorizontalScrollIndicator(false);
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setScrollsToTop(true);
  tableView_->registerCell(kCell, [](const std::string& id) { return std::make_shared<KWLSearchFriendCell>(id); });
  tableView_->setDataSource(weakAs<KWLSearchViewController>());
  tableView_->setDelegate(weakAs<KWLSearchViewController>());
  view()->addSubview(tableView_);
  kwl_addLoadMoreFooterWithHandler(
      *tableView_,
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->viewModel_->isSearch()) {
          // Passing false continues the running search with the query the model remembers, where
          // the search button passes true to begin a new one.
          self->viewModel_->fetchSearchUser(self->viewModel_->query(), false);
        } else {
          // Suggestions have no next page: the footer stops at once.
          kwl_refreshFooterEndRefreshing(*self->tableView_);
        }
      },
      viewModel_->loadFinishSignal());

  subscriptions_.push_back(viewModel_->showEmptyViewSubject().subscribe([weak](const bool& show) {
    if (auto self = weak.lock()) self->showBlankView(show);
  }));
  subscriptions_.push_back(viewModel_->showSearchEmptyViewSubject().subscribe([weak](const bool& show) {
    if (auto self = weak.lock()) self->showSearchEmptyView(show);
  }));
  subscriptions_.push_back(viewModel_->searchSubject().subscribe([weak](const KWLSearchReload& reload) {
    auto self = weak.lock();
    // A failed fetch leaves the rows already on screen untouched.
    if (!self || reload.failed) return;
    self->tableView_->reloadData();
  }));
  // Comes after the subscriptions, so anything the model emits while it becomes active already has
  // a listener.
  viewModel_->setActive(true);
}

void KWLSearchViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  // The keyboard comes up when the authorization view is not needed, so the two never open
  // together from here. The check is repeated each time the screen appears.
  if (KWLAuthorizationView::checkAuthorizationInfo(2)) {
    KWLAuthorizationView::showAuthorizationViewWithType(2, nullptr);
  } else {
    searchBar_->textField().becomeFirstResponder();
  }
}

// A blank query is dropped and the keyboard stays up for more typing. Otherwise the text goes to
// the view model exactly as typed.
void KWLSearchViewController::searchBarSearchButtonClicked() {
  const std::string text = searchBar_->text();
  if (KWLSearchViewModel::isBlankQuery(text)) return;
  viewModel_->fetchSearchUser(text, true);
  searchBar_->textField().resignFirstResponder();
  searchBar_->cancelButton().setEnabled(true);
}

void KWLSearchViewController::searchBarCancelButtonClicked() {
  searchBar_->textField().resignFirstResponder();
  dismissViewController(true);
}

// The view is created on the first call, even one that hides it, and is reused afterwards. It lies
// inside the table, whose content starts 64 points down, so its height is the screen's less 64:
// 603 on a screen 667 high.
void KWLSearchViewController::showBlankView(bool show) {
  if (!blankView_) {
    const auto screen = ui::Screen::main().bounds();
    blankView_ = std::make_shared<KWLEmptyView>(ui::Rect{0, 0, screen.width(), screen.height() - 64});
    tableView_->addSubview(blankView_);
    tableView_->bringSubviewToFront(blankView_.get());
  }
  blankView_->setHidden(!show);
}

// Built once like the blank view and also placed in the table, but with a clear background and one
// line of text. The two are switched by separate subjects, so showing one does not hide the other
// here.
void KWLSearchViewController::showSearchEmptyView(bool show) {
  if (!emptyView_) {
    const auto screen = ui::Screen::main().bounds();
    emptyView_ = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width(), screen.height() - 64});
    emptyView_->setBackgroundColor(ui::Color::clearColor());
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 50, screen.width(), 20});
    label->setFont(KWLConfig::baseRegularFontWithSize(15));
    label->setTextColor(KWLConfig::fieldLabelColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(KWLLocalizedString("没有搜索到相关信息"));
    emptyView_->addSubview(label);
    tableView_->addSubview(emptyView_);
    tableView_->bringSubviewToFront(emptyView_.get());
  }
  emptyView_->setHidden(!show);
}

// Selected means that a follow-all has been sent: the button turns grey and ignores taps, which
// prevents a second request. Without a first section header there is no button and nothing
// happens.
void KWLSearchViewController::setFollowAllSelected(bool selected) {
  if (!followAllBtn_) return;
  followAllBtn_->setSelected(selected);
  followAllBtn_->setUserInteractionEnabled(!selected);
  followAllBtn_->layer().setBorderColor(selected ? kGrey : KWLConfig::defaultTintColor());
}

void KWLSearchViewController::followAll() {
  if (!followAllBtn_) return;
  // Locks the button before the request goes out. A success then hides it, while a failure unlocks
  // it for another try.
  setFollowAllSelected(true);
  std::weak_ptr<KWLSearchViewController> weak = weakAs<KWLSearchViewController>();
  viewModel_->followAllFriends([weak](bool succeeded) {
    auto self = weak.lock();
    // followAllBtn_ is read when the reply arrives, so the change reaches the button of the header
    // built last, not necessarily the one tapped.
    if (!self || !self->followAllBtn_) return;
    if (succeeded) {
      self->followAllBtn_->setHidden(true);
    } else {
      self->setFollowAllSelected(false);
    }
  });
}

long KWLSearchViewController::numberOfSections(ui::TableView&) { return viewModel_->numberOfSections(); }

long KWLSearchViewController::numberOfRows(ui::TableView&, long section) {
  return viewModel_->numberOfFriendCellViewModelsWithSection(section);
}

std::shared_ptr<ui::TableViewCell> KWLSearchViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  auto cell = std::dynamic_pointer_cast<KWLSearchFriendCell>(table.dequeueReusableCell(kCell, path));
  if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
  cell->setViewModel(viewModel_->friendCellViewModelAtIndexPath(path.section, path.row));
  // The last row of a section has no divider: with 5 rows it is hidden at row 4. It is set for
  // each row, because a reused cell keeps its earlier setting.
  cell->lineView().setHidden(path.row == viewModel_->numberOfFriendCellViewModelsWithSection(path.section) - 1);
  return cell;
}

std::optional<double> KWLSearchViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  auto row = viewModel_->friendCellViewModelAtIndexPath(path.section, path.row);
  // A position without a view model gets no height.
  return row ? KWLSearchFriendCell::cellHeightWithViewModel(*row) : 0.0;
}

std::optional<double> KWLSearchViewController::heightForHeader(ui::TableView&, long) {
  // Must follow the same mode test as viewForHeader: a search has no header view and practically
  // no height, suggestions have the 50 points the header is built with.
  return viewModel_->isSearch() ? 0.001 : 50.0;
}

// Builds a new header on every call, with the section's title and its row count in full-width
// brackets, so a section of 3 reads as the title followed by （3）.
std::shared_ptr<ui::View> KWLSearchViewController::viewForHeader(ui::TableView&, long section) {
  if (viewModel_->isSearch()) return nullptr;
  const double w = ui::Screen::main().bounds().width();
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, 50});
  header->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto label = std::make_shared<ui::Label>(ui::Rect{10, 19, w - 100, 12});
  label->setFont(KWLConfig::baseFontWithSize(12, KWLConfig::fontWeight("Regular")));
  label->setTextColor(kGrey);
  const auto& titles = viewModel_->titleArray();
  // The model may have more sections than titles; the heading then shows just the count.
  const std::string title = section >= 0 && section < static_cast<long>(titles.size())
                                ? titles[static_cast<std::size_t>(section)]
                                : std::string();
  label->setText(title + "\uff08" + std::to_string(viewModel_->numberOfFriendCellViewModelsWithSection(section)) +
                 "\uff09");
  header->addSubview(label);
  auto button = std::make_shared<ui::Button>(ui::Rect{w - 83, 11, 68, 28});
  button->layer().setCornerRadius(3);
  button->layer().setBorderWidth(1);
  button->layer().setBorderColor(KWLConfig::defaultTintColor());
  button->setClipsToBounds(true);
  button->setTitle(KWLLocalizedString("全部关注"));
  button->setTitle(KWLLocalizedString("全部关注"), ui::ControlStates::Selected);
  button->titleLabel().setFont(KWLConfig::baseFontWithSize(10, KWLConfig::fontWeight("Regular")));
  button->setTitleColor(KWLConfig::defaultTintColor());
  button->setTitleColor(kGrey, ui::ControlStates::Selected);
  button->setAccessibilityIdentifier("search.followAll");
  // Each header gets the button but it is visible in the first section alone, as followAll acts on
  // one button for the whole list.
  button->setHidden(section != 0);
  std::weak_ptr<KWLSearchViewController> weak = weakAs<KWLSearchViewController>();
  button->addAction(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->followAll();
  });
  header->addSubview(button);
  // Keeping the button of section 0 alone stops a later section's hidden button from taking its
  // place.
  if (section == 0) followAllBtn_ = button;
  return header;
}

void KWLSearchViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  if (auto row = viewModel_->friendCellViewModelAtIndexPath(path.section, path.row)) {
    KWLProfileCardView::showProfileCardWithUser(row->user(), nullptr);
  }
  // Runs even when the row has no view model, so no row stays selected.
  table.deselectRow(path, true);
  searchBar_->endEditing(true);
}

void KWLSearchViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  // Dragging the list puts the keyboard away but keeps the typed text.
  searchBar_->textField().resignFirstResponder();
}
