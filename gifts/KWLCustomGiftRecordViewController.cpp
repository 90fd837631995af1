/*
 * Runs a paged table of gift records, with one request path, row class and row height for each
 * record type. Loading the view or pulling on the table leads to loadDataWithNextURL(); its reply
 * goes through applyPage() into dataArray_ and nextURLPath_, and a reload brings it to the rows.
 * The network callbacks hold the screen weakly and compare the generation they were sent in with
 * the current one before they touch the list. The presentation flag is read both when the views
 * are built and when they are laid out, so it must not change in between.
 */
#include "gifts/KWLCustomGiftRecordViewController.h"

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEnlargeButton.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "gifts/KWLCustomGiftRecordCell.h"
#include "gifts/KWLGivingBarRecordCell.h"
#include "models/base/KWLBaseModel.h"
#include "models/gifts/KWLSponsorRecord.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kNavigationBarBottom = 64;

// The cast is unchecked, so only weak pointers made from this class may be passed in. The result
// is null once the screen is gone, and callers test for that.
std::shared_ptr<KWLCustomGiftRecordViewController> lock(const std::weak_ptr<ui::Responder>& weak) {
  return std::static_pointer_cast<KWLCustomGiftRecordViewController>(weak.lock());
}

}  // namespace

KWLCustomGiftRecordViewController::KWLCustomGiftRecordViewController(unsigned long type) : type_(type) {
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

void KWLCustomGiftRecordViewController::viewDidLoad() {
  setTitle(KWLLocalizedString("自定义礼物记录"));
  view()->setBackgroundColor(isPresent_ ? ui::Color::clearColor() : KWLConfig::defaultBackgroudColor());
  tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
  tableView_->setBackgroundColor(KWLConfig::defaultBackgroudColor());
  tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  tableView_->setShowsVerticalScrollIndicator(false);
  std::weak_ptr<KWLCustomGiftRecordViewController> self = weakAs<KWLCustomGiftRecordViewController>();
  tableView_->setDataSource(self);
  tableView_->setDelegate(self);
  // weak_from_this() gives a usable pointer only once a shared_ptr owns the screen, so this set-up
  // cannot move to the constructor. The handlers capture it weakly because the screen owns the
  // table: a strong capture stored there would keep both alive.
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  kwl_addGifRefreshHeaderWithHandler(*tableView_, [weak] {
    if (auto screen = lock(weak)) screen->refresh();
  });
  kwl_addLoadMoreFooterWithHandler(*tableView_, [weak] {
    if (auto screen = lock(weak)) screen->loadMore();
  });
  view()->addSubview(tableView_);
  // Only the sheet gets a bar, and viewDidLayoutSubviews() uses navBarView_ without a null check
  // when isPresent_ is set. That is why the flag has to be final by now.
  if (isPresent_) buildSheetBar();
  // Comes last because the reply and failure handlers use tableView_.
  refresh();
}

void KWLCustomGiftRecordViewController::buildSheetBar() {
  const double width = view()->bounds().width();
  navBarView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, kSheetBarHeight});
  navBarView_->setBackgroundColor(ui::Color::whiteColor());
  auto title = std::make_shared<ui::Label>(ui::Rect{10, 0, 200, kSheetBarHeight});
  title->setFont(KWLConfig::baseRegularFontWithSize(16));
  title->setTextColor(ui::Color::white(30.0 / 255));
  title->setText(KWLLocalizedString("自定义礼物记录"));
  // Centred in the 44 point bar: (44 - 22) / 2 puts the 22 point button 11 from the top, and its
  // right edge is 10 from the bar's.
  closeButton_ = std::make_shared<KWLEnlargeButton>(ui::Rect{width - 10 - 22, (kSheetBarHeight - 22) / 2, 22, 22});
  closeButton_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
  closeButton_->setImage(ui::Image::named("record_close"));
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  closeButton_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto screen = lock(weak)) screen->dismissViewController(true);
  });
  // Starting at 43.5 with a height of 0.5, the line ends on the bar's lower edge at 44.
  auto divider = std::make_shared<ui::View>(ui::Rect{0, 43.5, width, 0.5});
  divider->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  divider->setBackgroundColor(KWLConfig::divideLineColor());
  navBarView_->addSubview(title);
  navBarView_->addSubview(closeButton_);
  navBarView_->addSubview(divider);
  view()->addSubview(navBarView_);
}

void KWLCustomGiftRecordViewController::viewDidLayoutSubviews() {
  const ui::Rect b = view()->bounds();
  if (isPresent_) {
    // In a view 600 high the table starts at 300 and the bar at 256, so the two meet without a
    // gap.
    const double half = b.height() / 2;
    tableView_->setFrame({0, b.height() - half, b.width(), half});
    navBarView_->setFrame({0, b.height() - half - kSheetBarHeight, b.width(), kSheetBarHeight});
  } else {
    tableView_->setFrame({0, kNavigationBarBottom, b.width(), b.height() - kNavigationBarBottom});
  }
}

ui::InterfaceOrientationMask KWLCustomGiftRecordViewController::supportedInterfaceOrientations() const {
  return isPresent_ ? ui::InterfaceOrientations::AllButUpsideDown : ui::InterfaceOrientations::Portrait;
}

void KWLCustomGiftRecordViewController::loadMore() {
  // The path is also empty until a first page has named a next one. Passing it on then would count
  // as a refresh and reload the list from the start.
  if (reachedEnd_ || !nextURLPath_) {
    kwl_endRefreshingWithNoMoreData(*tableView_);
    return;
  }
  loadDataWithNextURL(nextURLPath_);
}

void KWLCustomGiftRecordViewController::loadDataWithNextURL(const std::optional<std::string>& nextURL) {
  const bool firstPage = !nextURL;
  if (firstPage) ++generation_;  // pages asked before this refresh no longer belong to the list
  // The callbacks keep this copy, not the member. A load-more sent in generation 1 still carries 1
  // after a refresh has moved the member to 2, so its page is dropped.
  const std::uint64_t generation = generation_;
  const std::string path = nextURL ? *nextURL : std::string(type_ == kReceivedType ? kReceivedPath : kSentPath);
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  ++requestsInFlight_;
  KWLNetworkingManager::postRequestWithPath(
      path, foundation::Value::object(),
      [weak, generation, firstPage](const foundation::Value& reply) {
        auto self = lock(weak);
        if (!self) return;
        // Counted down before the generation check, because a stale reply is an answered request
        // too.
        --self->requestsInFlight_;
        if (generation != self->generation_) return;  // a stale page: a newer refresh owns the list
        self->applyPage(reply, firstPage);
      },
      [weak, generation](const net::HttpError&) {
        auto self = lock(weak);
        if (!self) return;
        --self->requestsInFlight_;
        // A stale failure must not end the refresh indicators, which now belong to the newer
        // request. A current failure leaves nextURLPath_ alone, so the next pull at the end asks
        // for the same page again.
        if (generation != self->generation_) return;
        // The failed request may have come from either end of the table, so both indicators are
        // stopped.
        kwl_refreshHeaderEndRefreshing(*self->tableView_);
        kwl_refreshFooterEndRefreshing(*self->tableView_);
      });
}

void KWLCustomGiftRecordViewController::applyPage(const foundation::Value& reply, bool firstPage) {
  const auto* list = foundation::findPath(reply, "data.user_sponsor_records");
  std::vector<std::shared_ptr<KWLSponsorRecord>> records;
  // A reply without the array leaves `records` empty: as a first page it empties the list, as a
  // later page it adds nothing.
  if (list && list->is_array()) records = KWLBaseModel::objectArrayWithKeyValuesArray<KWLSponsorRecord>(*list);
  if (firstPage) {
    dataArray_ = std::move(records);
  } else {
    // The record ID is the key for telling repeats when a page overlaps rows already in the list.
    // A null record or one without an ID has no key.
    foundation::appendUnique(dataArray_, records, [](const std::shared_ptr<KWLSponsorRecord>& r) {
      return r ? r->sponsorRecordID() : std::nullopt;
    });
  }
  const auto* next = foundation::findPath(reply, "meta.next_url");
  // A missing, non-string or empty next_url marks the last page. Both branches set the paging
  // state before the reload and settle the footer after it.
  if (next && next->is_string() && !next->get<std::string>().empty()) {
    nextURLPath_ = next->get<std::string>();
    reachedEnd_ = false;
    tableView_->reloadData();
    kwl_refreshFooterEndRefreshing(*tableView_);
  } else {
    nextURLPath_.reset();
    reachedEnd_ = true;
    tableView_->reloadData();
    kwl_endRefreshingWithNoMoreData(*tableView_);
  }
  kwl_refreshHeaderEndRefreshing(*tableView_);
}

long KWLCustomGiftRecordViewController::numberOfRows(ui::TableView&, long) {
  return static_cast<long>(dataArray_.size());
}

std::shared_ptr<ui::TableViewCell> KWLCustomGiftRecordViewController::cellForRow(ui::TableView& table,
                                                                                ui::IndexPath path) {
  // at() throws for a row beyond the list, so dataArray_ must not change without a reloadData()
  // after it.
  const auto& record = dataArray_.at(static_cast<std::size_t>(path.row));
  // Cells are reused, so the line is set on every row, not just hidden on the first; otherwise a
  // cell that once served row 0 would stay without it.
  const bool first = path.row == 0;
  if (type_ == kReceivedType) {
    auto cell = KWLCustomGiftRecordCell::cellForTableView(table, KWLCustomGiftRecordCellReuseID);
    cell->setSponsorRecord(record);
    cell->lineView().setHidden(first);
    return cell;
  }
  // Both row classes share one reuse ID. This works because type_ is fixed at construction, so one
  // table holds only one class.
  auto cell = KWLGivingBarRecordCell::cellForTableView(table, KWLCustomGiftRecordCellReuseID);
  cell->setSponsorRecord(record);
  cell->lineView().setHidden(first);
  return cell;
}

std::optional<double> KWLCustomGiftRecordViewController::heightForRow(ui::TableView& table, ui::IndexPath path) {
  // The height has to come from the same class that cellForRow() picks for this type, as each
  // class sums up its own layout.
  const auto& record = *dataArray_.at(static_cast<std::size_t>(path.row));
  const double width = table.bounds().width();
  return type_ == kReceivedType ? KWLCustomGiftRecordCell::cellHeightWithViewModel(record, width)
                                : KWLGivingBarRecordCell::cellHeightWithViewModel(record, width);
}

void KWLCustomGiftRecordViewController::didHighlightRow(ui::TableView& table, ui::IndexPath path) {
  // The row may have no cell at the moment, and then there is nothing to colour.
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
}

void KWLCustomGiftRecordViewController::didUnhighlightRow(ui::TableView& table, ui::IndexPath path) {
  if (auto cell = table.cellForRow(path)) cell->contentView().setBackgroundColor(ui::Color::whiteColor());
}

void KWLCustomGiftRecordViewController::didSelectRow(ui::TableView& table, ui::IndexPath path) {
  table.deselectRow(path, true);
}
