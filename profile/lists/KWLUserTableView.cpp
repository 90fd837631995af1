/*
 * Loads pages of users from the server and shows them as rows, with optional pull-to-refresh and
 * paging near the end. A refresh replaces `peopleArray_`, a further page is added to it, and the
 * next page's address comes from the last applied reply. `generation_` ties each reply to the
 * refresh it belongs to, while `loading_` counts the requests still running. `make` attaches the
 * refresh header once the table is owned.
 */
#include "profile/lists/KWLUserTableView.h"

#include <algorithm>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "app/ui/KWLEmptyView.h"
#include "app/ui/UIScrollView+KWLAddition.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/net/HttpClient.h"
#include "profile/KWLProfileCardView.h"
#include "profile/lists/KWLFriendCell.h"
#include "profile/lists/KWLFriendCellViewModel.h"

// Answers the table view from `peopleArray_`. It holds the table by bare pointer because the table
// owns it through `source_`; a shared pointer back would keep both alive for good.
class KWLUserTableView::Source : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  explicit Source(KWLUserTableView* table) : table_(table) {}
  long numberOfRows(ui::TableView&, long) override { return static_cast<long>(table_->peopleArray_.size()); }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& tv, ui::IndexPath path) override {
    auto cell = std::dynamic_pointer_cast<KWLFriendCell>(tv.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = std::make_shared<KWLFriendCell>(kCellIdentifier);
    const auto row = static_cast<std::size_t>(path.row);
    // Here and in the height and selection callbacks the row is checked against the current array,
    // so an outdated index gives a bare row, no height or no action instead of a read past the
    // end.
    if (row >= table_->peopleArray_.size()) return cell;
    // Set both ways, since a reused row may have been the top one, which has no divider.
    cell->lineView().setHidden(row == 0);
    cell->setViewModel(std::make_shared<KWLFriendCellViewModel>(table_->peopleArray_[row], false));
    return cell;
  }
  std::optional<double> heightForRow(ui::TableView&, ui::IndexPath path) override {
    const auto row = static_cast<std::size_t>(path.row);
    if (row >= table_->peopleArray_.size()) return std::nullopt;
    KWLFriendCellViewModel model(table_->peopleArray_[row], false);
    return KWLFriendCell::cellHeightWithViewModel(model);
  }
  void didHighlightRow(ui::TableView& tv, ui::IndexPath path) override {
    if (auto cell = tv.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultCellHighlightedColor());
  }
  void didUnhighlightRow(ui::TableView& tv, ui::IndexPath path) override {
    if (auto cell = tv.cellForRow(path)) cell->contentView().setBackgroundColor(KWLConfig::defaultWhiteColor());
  }
  void didSelectRow(ui::TableView& tv, ui::IndexPath path) override {
    const auto row = static_cast<std::size_t>(path.row);
    if (row < table_->peopleArray_.size()) {
      const auto& user = table_->peopleArray_[row];
      if (auto live = user->liveBroadcastID()) {
        KWLShellHooks::showPlayerViewControllerWithBroadcastByID(*live, 0);
      } else {
        KWLProfileCardView::showProfileCardWithUser(user, nullptr);
      }
    }
    tv.deselectRow(path, true);
  }
  void scrollViewDidScroll(ui::ScrollView&) override { table_->pageIfNearEnd(); }

 private:
  KWLUserTableView* table_;
};

KWLUserTableView::KWLUserTableView(const ui::Rect& frame, ui::TableViewStyle style, bool refresh,
                                   const foundation::Value& dictionary)
    : ui::TableView(frame, style), dictionary_(std::make_shared<const foundation::Value>(dictionary)), refresh_(refresh) {
  source_ = std::make_shared<Source>(this);
  setDataSource(source_);
  setDelegate(source_);
  setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
  setBackgroundColor(KWLConfig::defaultBackgroudColor());
  setContentInset({64, 0, 0, 0});
  setContentOffset({0, -64});
  emptyView_ = std::make_shared<KWLEmptyView>(ui::Rect{0, 0, frame.width(), std::max(0.0, frame.height() - 64)});
  emptyView_->setHidden(true);
  addSubview(emptyView_);
}

KWLUserTableView::~KWLUserTableView() = default;

const std::shared_ptr<ui::View>& KWLUserTableView::defaultBackgroundView() {
  if (!defaultBackgroundView_) {
    defaultBackgroundView_ = std::make_shared<ui::View>(bounds());
    defaultBackgroundView_->layer().setContents(ui::Image::named("bg-pattern"));
  }
  return defaultBackgroundView_;
}

std::shared_ptr<KWLUserTableView> KWLUserTableView::make(const ui::Rect& frame, bool refresh,
                                                         const foundation::Value& dictionary) {
  auto table = std::make_shared<KWLUserTableView>(frame, ui::TableViewStyle::Plain, refresh, dictionary);
  // Cannot move into the constructor: `shared_from_this` works only after `make_shared` has taken
  // ownership.
  table->setupOnce();
  return table;
}

void KWLUserTableView::setupOnce() {
  if (!refresh_) return;
  std::weak_ptr<KWLUserTableView> weak = std::static_pointer_cast<KWLUserTableView>(shared_from_this());
  kwl_addGifRefreshHeaderWithHandler(*this, [weak] {
    if (auto t = weak.lock()) t->loadPeopleData(std::nullopt);
  });
}

void KWLUserTableView::pageIfNearEnd() {
  if (!nextURL_ || isLoading()) return;
  // With 600 points visible and 2000 of content, the next page is asked for once the offset passes
  // 1400 minus `kPagingDistance`.
  if (contentOffset().y + bounds().height() > contentSize().height - kPagingDistance) loadPeopleData(nextURL_);
}

void KWLUserTableView::loadPeopleData(const std::optional<std::string>& nextURL) {
  // Only a first-page load starts a new generation. If a page is sent in generation 1 and a
  // refresh makes it 2, the page's late reply lowers `loading_` but its rows are dropped, as they
  // belong to the old list.
  if (!nextURL) ++generation_;
  const std::uint64_t generation = generation_;
  ++loading_;
  const std::string path = nextURL ? *nextURL : foundation::textAt(*dictionary_, "path").value_or("");
  const foundation::Value* parameters = foundation::find(*dictionary_, "parameters");
  // Puts the list's own text back, since a failure may have replaced it with the network hint.
  emptyView_->emptyTip(foundation::textAt(*dictionary_, "tip").value_or(""));
  std::weak_ptr<KWLUserTableView> weak = std::static_pointer_cast<KWLUserTableView>(shared_from_this());
  const bool append = nextURL.has_value();
  KWLNetworkingManager::postRequestWithPath(
      path, parameters ? *parameters : foundation::Value(foundation::Value::object()),
      [weak, generation, append](const foundation::Value& reply) {
        auto t = weak.lock();
        if (!t) return;
        // Lowered before the generation check, or an outdated reply would leave the count too high
        // for good.
        --t->loading_;
        if (generation == t->generation_) t->applyPage(reply, append);
      },
      [weak, generation](const net::HttpError&) {
        auto t = weak.lock();
        if (!t) return;
        --t->loading_;
        if (generation != t->generation_) return;
        // Rows already loaded stay after a failure, and `nextURL_` is untouched, so scrolling near
        // the end can ask for the same page again.
        t->emptyView_->setHidden(!t->peopleArray_.empty());
        t->emptyView_->emptyTip(KWLUtility::KWLLocalizedString("请检查网络连接"));
        kwl_refreshHeaderEndRefreshing(*t);
      });
}

void KWLUserTableView::applyPage(const foundation::Value& reply, bool append) {
  const foundation::Value* users = foundation::findPath(reply, "data.users");
  // A reply without a list at `data.users` counts as an empty page: a refresh then clears the
  // rows, while a further page adds none.
  auto page = users && foundation::isList(*users) ? KWLBaseModel::objectArrayWithKeyValuesArray<KWLUser>(*users)
                                                  : std::vector<std::shared_ptr<KWLUser>>{};
  if (append) {
    foundation::appendUnique(peopleArray_, page, [](const std::shared_ptr<KWLUser>& u) { return u ? u->userID() : std::nullopt; });
  } else {
    peopleArray_ = std::move(page);
  }
  emptyView_->setHidden(!peopleArray_.empty());
  nextURL_ = foundation::textAt(reply, "meta.next_url");
  // An empty address would still count as a value and keep `pageIfNearEnd` asking, so it is turned
  // into no next page.
  if (nextURL_ && nextURL_->empty()) nextURL_.reset();
  reloadData();
  kwl_refreshHeaderEndRefreshing(*this);
}
