/*
 * Shows a paged list of users in a table that is its own loader, with a nested object answering
 * the table's data and event calls. The first page comes from the path and parameters in a
 * dictionary, later ones from the URL the previous reply named. Replies go through one routine
 * that updates the people array, the empty view, the footer state and the rows. A generation
 * counter ties replies to the current list, so late ones can't change it. In block-list mode a
 * swipe button unblocks a user and removes the row.
 */
#include "profile/lists/KWLFollowerTableView.h"

#include <algorithm>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEmptyView.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager+User.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RefreshComponent.h"
#include "profile/KWLProfileCardView.h"
#include "profile/KWLProfileNotifications.h"
#include "profile/card/KWLProfileCardCell.h"
#include "profile/card/KWLProfileCardCellViewModel.h"
#include "profile/lists/KWLRankSearchFollowButton.h"

// Holds a plain pointer back to the table, which is valid because the table owns this object
// through source_; nothing else should keep it alive longer.
class KWLFollowerTableView::Source : public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ui::SwipeTableViewCellDelegate {
 public:
  explicit Source(KWLFollowerTableView* table) : table_(table) {}
  long numberOfRows(ui::TableView&, long) override { return static_cast<long>(table_->peopleArray_.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, ui::IndexPath path) override {
    auto cell = std::dynamic_pointer_cast<KWLProfileCardCell>(tv.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = std::make_shared<KWLProfileCardCell>(kCellIdentifier);
    const auto row = static_cast<std::size_t>(path.row);
    // A row beyond the array gets a bare cell, so a request that comes after the list has shrunk
    // can't read past its end.
    if (row >= table_->peopleArray_.size()) return cell;
    cell->setViewModel(std::make_shared<KWLProfileCardCellViewModel>(table_->peopleArray_[row]));
    cell->followBtn().setHidden(table_->isBlockView_ || cell->viewModel()->hideFollowBtn());
    // The last row has no line below it: with three people, row 2 hides its line. It is set on
    // every call because a reused cell keeps its earlier state.
    cell->lineView().setHidden(row + 1 == table_->peopleArray_.size());
    // Cleared first because cells are reused; without this a recycled cell would gain another
    // unblock button each time it is shown.
    cell->setRightButtons({});
    if (table_->isBlockView_) {
      cell->addRightButton(KWLUtility::KWLLocalizedString("解除"), KWLConfig::defaultRedColor());
      cell->setSwipeDelegate(weakSelf());
    }
    return cell;
  }
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return KWLProfileCardCell::kRowHeight; }
  void didHighlightRow(ui::TableView& tv, ui::IndexPath path) override {
    if (auto cell = tv.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
  }
  void didUnhighlightRow(ui::TableView& tv, ui::IndexPath path) override {
    if (auto cell = tv.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultWhiteColor());
  }
  void didSelectRow(ui::TableView& tv, ui::IndexPath path) override {
    const auto row = static_cast<std::size_t>(path.row);
    if (row < table_->peopleArray_.size()) table_->selectUser(table_->peopleArray_[row]);
    tv.deselectRow(path, true);
  }
  void didTriggerRightButton(ui::TableViewCell& cell, std::size_t) override {
    auto* row = dynamic_cast<KWLProfileCardCell*>(&cell);
    if (!row || !row->viewModel()) return;
    cell.hideRightButtons(true);
    // Takes the ID from the cell's own view model, not from a row number, so the user shown in the
    // swiped cell is the one unblocked even if rows have moved.
    if (auto id = row->viewModel()->user()->userID()) table_->unblockUser(*id);
  }
  void scrollViewDidScroll(ui::ScrollView&) override {}
  std::weak_ptr<Source> weakSelf() { return self_; }
  // Set by the table's constructor right after creation, since the object can't get a weak pointer
  // to itself from its plain this.
  std::weak_ptr<Source> self_;

 private:
  KWLFollowerTableView* table_;
};

// The refresh header and footer aren't added here: their handlers need a weak pointer to the
// table, and shared_from_this doesn't work until a shared_ptr owns it. make does that second step.
KWLFollowerTableView::KWLFollowerTableView(const ui::Rect& frame, ui::TableViewStyle style, bool refresh,
                                           const foundation::Value& dictionary, ErrorBlock errorBlock)
    : ui::TableView(frame, style),
      dictionary_(std::make_shared<const foundation::Value>(dictionary)),
      errorBlock_(std::move(errorBlock)),
      refresh_(refresh) {
  source_ = std::make_shared<Source>(this);
  source_->self_ = source_;
  setDataSource(source_);
  setDelegate(source_);
  setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  setBackgroundColor(KWLConfig::defaultBackgroudColor());
  setRowHeight(KWLProfileCardCell::kRowHeight);
  setBackgroundView(defaultBackgroundView());
  // 64 points shorter than the table, so a frame 568 high gives 504; the max keeps a frame lower
  // than 64 from producing a negative height.
  emptyView_ = std::make_shared<KWLEmptyView>(ui::Rect{0, 0, frame.width(), std::max(0.0, frame.height() - 64)});
  addSubview(emptyView_);
  if (refresh_) {
    setContentInset({64, 0, 0, 0});
    setContentOffset({0, -64});
  }
  rotateObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
      KWLProfilecardShouldRotateNotification, [this](const foundation::Notification& note) {
        // The handler captures this directly, so the observer must not outlive the table. A
        // notification without a "rotate" value counts as false.
        isAutorotate_ = foundation::boolAt(note.userInfo(), "rotate").value_or(false);
      });
}

// Starts with a null dictionary, so setDictionary has to supply the path before the first load.
KWLFollowerTableView::KWLFollowerTableView(const ui::Rect& frame, ui::TableViewStyle style)
    : KWLFollowerTableView(frame, style, false, foundation::Value(nullptr), {}) {}

void KWLFollowerTableView::setDictionary(const foundation::Value& dictionary) {
  // Affects the next load, including a further page, which would take its parameters from the new
  // dictionary. Start a fresh load after a change so that pages of two lists don't mix.
  dictionary_ = std::make_shared<const foundation::Value>(dictionary);
}

KWLFollowerTableView::~KWLFollowerTableView() = default;

// Built on first use, which is in the constructor, so it takes the table's size at that moment;
// later calls return the same view.
const std::shared_ptr<ui::View>& KWLFollowerTableView::defaultBackgroundView() {
  if (!defaultBackgroundView_) {
    defaultBackgroundView_ = std::make_shared<ui::View>(bounds());
    defaultBackgroundView_->layer().setContents(ui::Image::named("bg-pattern"));
  }
  return defaultBackgroundView_;
}

std::shared_ptr<KWLFollowerTableView> KWLFollowerTableView::make(const ui::Rect& frame, bool refresh,
                                                                 const foundation::Value& dictionary,
                                                                 ErrorBlock errorBlock) {
  auto table = std::make_shared<KWLFollowerTableView>(frame, ui::TableViewStyle::Plain, refresh, dictionary,
                                                      std::move(errorBlock));
  // Has to follow make_shared, because the setup calls shared_from_this.
  table->setupOnce();
  return table;
}

void KWLFollowerTableView::setupOnce() {
  std::weak_ptr<KWLFollowerTableView> weak =
      std::static_pointer_cast<KWLFollowerTableView>(shared_from_this());
  if (refresh_) {
    // The table owns the handler, so it captures weakly to avoid a cycle. Passing nullopt is what
    // makes the load a refresh and not a further page.
    kwl_addGifRefreshHeaderWithHandler(*this, [weak] {
      if (auto t = weak.lock()) t->loadPeopleData(std::nullopt);
    });
  }
  kwl_addLoadMoreFooterWithHandler(*this, [weak] {
    if (auto t = weak.lock()) {
      // Without a next URL the pull must not load: nullopt would be taken as a refresh and start
      // the list over. The footer is told there is no more instead.
      if (t->nextURL_) {
        t->loadPeopleData(t->nextURL_);
      } else {
        kwl_endRefreshingWithNoMoreData(*t);
      }
    }
  });
}

void KWLFollowerTableView::loadPeopleData(const std::optional<std::string>& nextURL) {
  // A refresh supersedes every load before it; a page of an older generation is dropped.
  if (!nextURL) ++generation_;
  // The callbacks keep this value for comparison. If a page is requested at generation 4 and a
  // refresh moves it to 5, the page's reply finds 4 against 5 and is dropped.
  const std::uint64_t generation = generation_;
  ++loading_;
  const std::string path = nextURL ? *nextURL : foundation::textAt(*dictionary_, "path").value_or("");
  // Sent with later pages too, not just the first; an empty object stands in when the dictionary
  // has none.
  const foundation::Value* parameters = foundation::find(*dictionary_, "parameters");
  emptyView_->emptyTip(foundation::textAt(*dictionary_, "tip").value_or(""));
  std::weak_ptr<KWLFollowerTableView> weak = std::static_pointer_cast<KWLFollowerTableView>(shared_from_this());
  const bool append = nextURL.has_value();
  KWLNetworkingManager::postRequestWithPath(
      path, parameters ? *parameters : foundation::Value(foundation::Value::object()),
      [weak, generation, append](const foundation::Value& reply) {
        auto t = weak.lock();
        if (!t) return;
        // Counted down before the generation test, so that a superseded reply still balances its
        // increment.
        --t->loading_;
        if (generation != t->generation_) return;
        t->applyPage(reply, append);
      },
      [weak, generation](const net::HttpError& error) {
        auto t = weak.lock();
        if (!t) return;
        --t->loading_;
        if (generation != t->generation_) return;
        // A failure keeps the rows already loaded, and the empty view appears only if there are
        // none. Header and footer are both ended because this handler serves refreshes and further
        // pages alike.
        t->emptyView_->setHidden(!t->peopleArray_.empty());
        kwl_refreshHeaderEndRefreshing(*t);
        kwl_refreshFooterEndRefreshing(*t);
        if (t->errorBlock_) t->errorBlock_(KWLNetworkingManager::errorMessage(error));
      });
}

void KWLFollowerTableView::applyPage(const foundation::Value& reply, bool append) {
  const foundation::Value* users = foundation::findPath(reply, "data.users");
  // A reply without a list at "data.users" counts as an empty page: a refresh then empties the
  // table, while a further page adds nothing.
  auto page = users && foundation::isList(*users) ? KWLBaseModel::objectArrayWithKeyValuesArray<KWLUser>(*users)
                                                  : std::vector<std::shared_ptr<KWLUser>>{};
  if (append) {
    // Pages can overlap when the list shifts on the server between two requests. Rows 1, 2, 3
    // followed by a page with 3, 4 become 1, 2, 3, 4.
    foundation::appendUnique(peopleArray_, page, [](const std::shared_ptr<KWLUser>& u) { return u ? u->userID() : std::nullopt; });
  } else {
    peopleArray_ = std::move(page);
  }
  emptyView_->setHidden(!peopleArray_.empty());
  nextURL_ = foundation::textAt(reply, "meta.next_url");
  // An empty URL means the same as none; kept, it would make the footer request an empty path.
  if (nextURL_ && nextURL_->empty()) nextURL_.reset();
  if (!nextURL_) {
    kwl_endRefreshingWithNoMoreData(*this);
  } else {
    kwl_refreshFooterEndRefreshing(*this);
    // An earlier last page may have left the footer in this state. After a refresh that again has
    // further pages it goes back to idle, so that pulling can load them.
    if (auto footer = refreshFooter(); footer && footer->state() == ui::RefreshState::NoMoreData) {
      footer->setState(ui::RefreshState::Idle);
    }
  }
  reloadData();
  kwl_refreshHeaderEndRefreshing(*this);
}

void KWLFollowerTableView::clearData() {
  // Makes replies still under way stale, so they can't fill the list again after it was cleared.
  ++generation_;
  peopleArray_.clear();
  reloadData();
}

// The row stays until the server has accepted; a failure leaves the list as it is and passes the
// message to the error block.
void KWLFollowerTableView::unblockUser(std::int64_t userID) {
  std::weak_ptr<KWLFollowerTableView> weak = std::static_pointer_cast<KWLFollowerTableView>(shared_from_this());
  KWLNetworkingManagerUser::unblockUserWithUserID(userID).subscribe(
      [weak, userID](bool) {
        auto t = weak.lock();
        if (!t) return;
        auto& rows = t->peopleArray_;
        // Looked up by ID when the reply arrives, since a refresh may have moved or removed the
        // user meanwhile. If the user is gone there is no row to delete.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& u) { return u && u->userID() == userID; });
        if (it == rows.end()) return;
        const long row = static_cast<long>(it - rows.begin());
        // The row number is taken before this call, which invalidates the iterator, and the array
        // shrinks before deleteRows, because the data source reports the array's size as its row
        // count.
        rows.erase(it);
        t->deleteRows({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::Right);
        t->emptyView_->setHidden(!rows.empty());
      },
      [weak](const rx::Error& error) {
        auto t = weak.lock();
        if (t && t->errorBlock_) t->errorBlock_(KWLNetworkingManager::errorMessage(error));
      });
}

void KWLFollowerTableView::selectUser(const std::shared_ptr<KWLUser>& user) {
  if (!user) return;
  // A user who is live opens the player, after any profile card has been hidden; the others get
  // the card, which is passed the last rotation setting received.
  if (auto live = user->liveBroadcastID()) {
    KWLProfileCardView::hideProfileCardCompletion(nullptr);
    KWLShellHooks::showPlayerViewControllerWithBroadcastByID(*live, 0);
    return;
  }
  KWLProfileCardView::showProfileCardWithUser(user, isAutorotate_, nullptr);
}
