/*
 * Shows the view model's sections in a plain table and turns pulls, scrolling and taps into
 * fetches, a player or a profile card. Loading the view builds the table, subscribes to the
 * model's results and then activates the model, which starts the first refresh. A result of true
 * rebuilds the table header and reloads the rows, while false only ends the refresh animation. The
 * table callbacks read the model's current sections through one range-checked lookup and branch on
 * the section's kind, so row count, cell, height and tap must treat each kind alike.
 */
#include "discovery/labels/KWLLiveLabelViewController.h"

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "app/ui/UIViewController+KWLAdditions.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/cells/KWLPrimaryLiveHotCell.h"
#include "discovery/cells/KWLPrimarySectionHeader.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLMedia.h"
#include "models/app/KWLUser.h"
#include "models/discovery/KWLTag.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "profile/KWLProfileCardView.h"
#include "profile/lists/KWLSearchFriendCell.h"

namespace {
constexpr const char* kUserCell = "KWLSearchFriendCell";
}  // namespace

KWLLiveLabelViewController::KWLLiveLabelViewController(std::shared_ptr<KWLLiveLabelViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

// The view model is shared and can outlive this screen, so its subscriptions are ended here.
KWLLiveLabelViewController::~KWLLiveLabelViewController() {
  for (auto& s : subscriptions_) {
    if (s) s->dispose();
  }
}

void KWLLiveLabelViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  setTitle(viewModel_->tag() ? viewModel_->tag()->name().value_or("") : std::string());
  view()->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  // The closures below are kept by views and subscriptions this controller owns, so they hold it
  // weakly; a strong pointer would keep the screen alive after it is popped.
  std::weak_ptr<KWLLiveLabelViewController> weak = weakAs<KWLLiveLabelViewController>();
  kwl_addBackButtonWithAction(*this, [weak](std::shared_ptr<ui::BarButtonItem>) {
    auto self = weak.lock();
    if (self && self->navigationController()) self->navigationController()->popViewController(true);
  });
  const auto screen = ui::Screen::main().bounds();
  tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, screen.width(), screen.height()}, ui::TableViewStyle::Plain);
  // The list starts below the navigation bar, as the screen's base adjusts a scroll view's insets.
  tableView_->setContentInset({64, 0, 0, 0});
  // Matches the top inset of 64, so the content rests just below the bar and not underneath it.
  tableView_->setContentOffset({0, -64});
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  auto background = std::make_shared<ui::View>(view()->bounds());
  background->layer().setContents(ui::Image::named("bg-pattern"));
  tableView_->setBackgroundView(background);
  tableView_->setDataSource(weakAs<KWLLiveLabelViewController>());
  tableView_->setDelegate(weakAs<KWLLiveLabelViewController>());
  // Needed before any row is asked for, since cellForRow dequeues offline broadcasters under this
  // identifier. Live rows get their cell from KWLPrimaryLiveHotCell instead.
  tableView_->registerCell(kUserCell, [](const std::string& id) { return std::make_shared<KWLSearchFriendCell>(id); });
  view()->addSubview(tableView_);
  kwl_addGifRefreshHeaderWithHandler(*tableView_, [weak] {
    if (auto self = weak.lock()) self->viewModel_->fetchLivesRefresh(true);
  });
  kwl_addLoadMoreFooterWithHandler(
      *tableView_,
      [weak] {
        if (auto self = weak.lock()) self->viewModel_->fetchLivesRefresh(false);
      },
      viewModel_->loadFinishSignal());
  subscriptions_.push_back(viewModel_->labelSubject().subscribe([weak](const bool& applied) {
    auto self = weak.lock();
    if (!self) return;
    // Runs for failures as well as pages, so the refresh header does not keep spinning over an
    // unchanged list.
    kwl_refreshHeaderEndRefreshing(*self->tableView_);
    if (!applied) return;
    // Built again for each applied page because the page may have replaced the label. A label
    // without a picture gives null here, which leaves the table without a header.
    self->tableView_->setTableHeaderView(self->headerViewWithTag(self->viewModel_->tag()));
    self->tableView_->reloadData();
  }));
  // Must stay last: becoming active triggers the first refresh, and its result needs both the
  // table and the subscription above.
  viewModel_->setActive(true);
}

std::shared_ptr<ui::View> KWLLiveLabelViewController::headerViewWithTag(const std::shared_ptr<KWLTag>& tag) const {
  if (!tag || !tag->media() || !tag->media()->imageURL()) return nullptr;
  const double w = ui::Screen::main().bounds().width();
  // Keeps a 375 by 120 shape at any width: a 414-point screen gives a height of 132.48.
  const double pictureHeight = w / 375 * 120;
  auto picture = std::make_shared<ui::ImageView>(ui::Rect{0, 0, w, pictureHeight});
  picture->setContentMode(ui::ContentMode::ScaleAspectFill);
  picture->setClipsToBounds(true);
  // Requests twice the point size, so a 375-point width asks for 750 by 240. Without a usable URL
  // the picture area keeps its height and stays empty.
  if (auto url = KWLUtility::imageURL(*tag->media()->imageURL(), 1, static_cast<int>(2 * w),
                                      static_cast<int>(2 * pictureHeight))) {
    picture->setImageWithURL(*url);
  }
  auto description = std::make_shared<ui::Label>();
  description->setNumberOfLines(0);
  description->setFont(KWLConfig::baseRegularFontWithSize(14));
  description->setTextColor(ui::Color::rgb255(150, 150, 150));
  description->setText(tag->tagDescription().value_or(""));
  // Measured after the font and text are set, since both decide the result. The width has to equal
  // that of the final frame or the wrapping would differ; 10000 just leaves room for any realistic
  // text.
  const double textHeight = description->sizeThatFits({w - 40, 10000}).height;
  description->setFrame({20, pictureHeight + 10, w - 40, textHeight});
  // White behind the picture and text, then a 5-point strip of the table's background.
  const double bottom = pictureHeight + 10 + textHeight;
  // With a 375-point width and text 34 high, bottom is 120 + 10 + 34 = 164, the white ends at 174
  // and the header at 179.
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, bottom + 15});
  header->setBackgroundColor(ui::Color::clearColor());
  auto white = std::make_shared<ui::View>(ui::Rect{0, 0, w, bottom + 10});
  white->setBackgroundColor(ui::Color::whiteColor());
  header->addSubview(white);
  header->addSubview(picture);
  header->addSubview(description);
  return header;
}

// Returns null outside the list, so callers can pass the table's index unchecked. The pointer
// leads into the model's own vector and is valid only until the model rebuilds its sections; use
// it within the call and do not store it.
const KWLLabelSection* KWLLiveLabelViewController::section(long index) const {
  const auto& sections = viewModel_->dataSourceArray();
  if (index < 0 || index >= static_cast<long>(sections.size())) return nullptr;
  return &sections[static_cast<std::size_t>(index)];
}

long KWLLiveLabelViewController::numberOfSections(ui::TableView&) {
  return static_cast<long>(viewModel_->dataSourceArray().size());
}

long KWLLiveLabelViewController::numberOfRows(ui::TableView&, long index) {
  const auto* s = section(index);
  if (!s) return 0;
  // A live section has a single row whatever else it holds; the offline section has one per
  // broadcaster.
  return s->kind == KWLLabelSection::Kind::live ? 1 : static_cast<long>(s->users.size());
}

std::shared_ptr<ui::TableViewCell> KWLLiveLabelViewController::cellForRow(ui::TableView& table, ui::IndexPath path) {
  const auto* s = section(path.section);
  if (s && s->kind == KWLLabelSection::Kind::live) {
    auto cell = KWLPrimaryLiveHotCell::cellForTableView(table);
    cell->setViewModel(s->live);
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<KWLSearchFriendCell>(table.dequeueReusableCell(kUserCell, path));
  // The table still gets a cell when the dequeued one is missing or of another type.
  if (!cell) return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
  // A row beyond the broadcasters leaves the cell without a new row model instead of reading past
  // the vector.
  if (s && path.row >= 0 && path.row < static_cast<long>(s->users.size())) {
    cell->setViewModel(s->users[static_cast<std::size_t>(path.row)]);
  }
  return cell;
}

// Follows the same branches as cellForRow, so each height is computed by the class that draws the
// row. A path that matches nothing gets 0.
std::optional<double> KWLLiveLabelViewController::heightForRow(ui::TableView&, ui::IndexPath path) {
  const auto* s = section(path.section);
  if (s && s->kind == KWLLabelSection::Kind::live) return KWLPrimaryLiveHotCell::cellHeightWithViewModel(*s->live);
  if (s && path.row >= 0 && path.row < static_cast<long>(s->users.size())) {
    return KWLSearchFriendCell::cellHeightWithViewModel(*s->users[static_cast<std::size_t>(path.row)]);
  }
  return 0.0;
}

std::optional<double> KWLLiveLabelViewController::heightForHeader(ui::TableView&, long index) {
  const auto* s = section(index);
  if (!s) return 0.0001;
  // The height comes from the model, which decides by section kind, as viewForHeader does when it
  // picks the view.
  return viewModel_->heightForHeaderInSection(index);
}

std::shared_ptr<ui::View> KWLLiveLabelViewController::viewForHeader(ui::TableView&, long index) {
  const auto* s = section(index);
  if (!s) return nullptr;
  const double w = ui::Screen::main().bounds().width();
  if (s->kind == KWLLabelSection::Kind::live) {
    auto header = KWLPrimarySectionHeader::primarySectionHeader();
    header->setFrame({0, 0, w, 54});
    header->setupHeaderWithViewModel(s->live);
    return header;
  }
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, w, 36});
  header->setBackgroundColor(ui::Color::whiteColor());
  auto title = std::make_shared<ui::Label>(ui::Rect{10, 0, w - 20, 36});
  title->setFont(KWLConfig::baseRegularFontWithSize(15));
  title->setTextColor(ui::Color::rgb255(100, 100, 100));
  title->setText(KWLLocalizedString("未开播的主播"));
  header->addSubview(title);
  // Half a point high at 35.5, so the line ends exactly on the header's lower edge at 36.
  auto line = std::make_shared<ui::View>(ui::Rect{0, 35.5, w, 0.5});
  line->setBackgroundColor(KWLConfig::divideLineColor());
  header->addSubview(line);
  return header;
}

void KWLLiveLabelViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  // Done before any branch, so the row does not stay selected even when the tap opens nothing.
  table.deselectRow(path, true);
  const auto* s = section(path.section);
  if (!s) return;
  if (s->kind == KWLLabelSection::Kind::live) {
    // The outer live is the row model and the inner one its broadcast; without either the tap does
    // nothing.
    if (s->live && s->live->live()) KWLShellHooks::showPlayerViewControllerWithBroadcast(s->live->live(), 3);
    return;
  }
  if (path.row >= 0 && path.row < static_cast<long>(s->users.size())) {
    KWLProfileCardView::showProfileCardWithUser(s->users[static_cast<std::size_t>(path.row)]->user(), nullptr);
  }
}

void KWLLiveLabelViewController::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // The table may have no cell for the path, in which case there is nothing to colour.
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
}

void KWLLiveLabelViewController::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  // The colour before the highlight is not saved, so a row with a resting background other than
  // white would come back white.
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(ui::Color::whiteColor());
}
