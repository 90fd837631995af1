/*
 * Runs one broadcast list that three paged commands feed. A fetch enters run, which executes the
 * command; the command calls start, which for a refresh saves and clears the paging state before
 * asking the subclass for a page. The result returns to run, which passes a page to apply and a
 * failed refresh to fail. The three kinds share the rows, the next URL and generation_, while
 * saved paging is kept per kind, so a refresh of one kind also makes replies of the others stale.
 */
#include "discovery/feeds/KWLLiveBaseViewModel.h"

#include "platform/foundation/Json.h"

#include <algorithm>

#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/cells/KWLLiveFeedRowViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "network/KWLNetworkingManager.h"

namespace {

constexpr const char* kLog = "KWLLiveBaseViewModel";

// Maps a Fetch value to its place in savedPaging_, which has four entries: recommended is 3, the
// last one. The clamp keeps a value outside 0 to 3 from indexing past the array.
int slot(int kind) { return std::clamp(kind, 0, 3); }

}  // namespace

KWLLivePage KWLLivePage::from(const KWLLiveFeedPage& page) {
  KWLLivePage out;
  out.nextURL = std::get<0>(page);
  out.broadcasts = std::get<1>(page);
  out.users = std::get<2>(page);
  out.tags = std::get<3>(page);
  return out;
}

KWLLivePage KWLLivePage::from(const KWLRecommendedFeedPage& page) {
  KWLLivePage out;
  out.nextURL = std::get<0>(page);
  out.broadcasts = std::get<1>(page);
  out.users = std::get<2>(page);
  out.tags = std::get<3>(page);
  // A tip that is not a string leaves out.tip unset, and apply then uses its own localized text.
  if (std::get<4>(page).is_string()) out.tip = std::get<4>(page).get<std::string>();
  return out;
}

KWLLiveBaseViewModel::KWLLiveBaseViewModel() {
  auto work = [this](Fetch kind) {
    // kind is copied because the command runs this closure long after work has returned. The
    // subclass requests are reached only then, not during construction, when the pure virtual one
    // could not be called yet.
    return [this, kind](const bool& refresh) { return start(kind, refresh); };
  };
  fetchLivesCommand_ = std::make_unique<FetchCommand>(work(Fetch::plain));
  fetchLivesPopularCommand_ = std::make_unique<FetchCommand>(work(Fetch::popular));
  fetchLivesRecommendCommand_ = std::make_unique<FetchCommand>(work(Fetch::recommended));
}

KWLLiveBaseViewModel::~KWLLiveBaseViewModel() = default;

// Kept apart from the constructor because weak_from_this gives an empty pointer until a shared_ptr
// owns the object; the handlers below would then do nothing.
void KWLLiveBaseViewModel::kwl_liveViewModelInit() {
  std::weak_ptr<KWLLiveBaseViewModel> weak = weak_from_this();
  didBecomeActive().takeUntil(lifetime().ended()).subscribe([weak](const rx::Unit&) {
    if (auto self = weak.lock()) self->fetchLivesRefresh(true);
  });
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->reload_.sendNext(KWLLiveReload::changed());
  }));
  observers_.push_back(
      center.addObserver(KWLRecentStoppedBroadcastIDsNotification, [weak](const foundation::Notification& note) {
        auto self = weak.lock();
        if (!self || !note.userInfo().is_object()) return;
        const auto ids = note.userInfo().find("ids");
        if (ids != note.userInfo().end()) self->onReceiveRecentBroadcastStopNotification(*ids);
      }));
}

void KWLLiveBaseViewModel::fetchLivesRefresh(bool refresh) { run(Fetch::plain, refresh); }
void KWLLiveBaseViewModel::fetchLivesPopularRefresh(bool refresh) { run(Fetch::popular, refresh); }
void KWLLiveBaseViewModel::fetchLivesRecommendRefresh(bool refresh) { run(Fetch::recommended, refresh); }

KWLLiveBaseViewModel::FetchCommand& KWLLiveBaseViewModel::command(Fetch kind) {
  if (kind == Fetch::popular) return *fetchLivesPopularCommand_;
  if (kind == Fetch::recommended) return *fetchLivesRecommendCommand_;
  return *fetchLivesCommand_;
}

void KWLLiveBaseViewModel::run(Fetch kind, bool refresh) {
  auto result = command(kind).execute(refresh);
  // Read after execute, so that a refresh compares against the number start has just raised and
  // does not take its own reply for a stale one.
  const std::uint64_t generation = generation_;
  std::weak_ptr<KWLLiveBaseViewModel> weak = weak_from_this();
  result.subscribe(
      [weak, kind, refresh, generation](const KWLLivePage& page) {
        auto self = weak.lock();
        if (!self) return;
        if (generation != self->generation_) {
          // A newer refresh started after this request: its list wins.
          self->loadFinish_.set(self->loadFinish_.get());
          return;
        }
        self->apply(kind, refresh, page);
      },
      [weak, kind, refresh, generation](const rx::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        // An error raised by the command itself is left out: the saved paging may then belong to a
        // refresh that is still running. A failed load-more has nothing to put back, since start
        // changes paging only for a refresh.
        if (error.domain() != rx::kCommandErrorDomain && refresh && generation == self->generation_) {
          self->fail(kind, refresh, error);
        }
        self->loadFinish_.set(self->loadFinish_.get());
        self->reload_.sendNext(KWLLiveReload::failure(error));
      });
}

rx::Signal<KWLLivePage> KWLLiveBaseViewModel::start(Fetch kind, bool refresh) {
  if (refresh) {
    ++generation_;
    // Must come before the resets below, which wipe what is being saved.
    savedPaging_[slot(static_cast<int>(kind))] = Paging{nextURLPath_, idsOf(kind), labelsHandledOf(kind)};
    setNextURLPath(std::nullopt);
    labelsHandledOf(kind) = false;
    idsOf(kind).clear();
  }
  // A path that is not set compares unequal to the end marker, so a first page or a refresh
  // passes; only a list whose last page has arrived stops here, without a request.
  if (nextURLPath_ == KWLNetworkNextURLServerEmpty) {
    return rx::Signal<KWLLivePage>::fail(
        rx::Error(KWLLiveNetworkErrorDomain, KWLNoMoreDataCode, std::string(KWLNetworkErrorKey) + ": NO More Data"));
  }
  std::optional<rx::Signal<KWLLivePage>> request;
  if (kind == Fetch::plain) request = fetchLivesSignalRefresh(refresh);
  if (kind == Fetch::popular) request = fetchLivesPopularSignalRefresh(refresh);
  if (kind == Fetch::recommended) request = fetchLivesRecommendSignalRefresh(refresh);
  if (!request) return rx::Signal<KWLLivePage>::fail(rx::Error(kLog, 1, "this feed has no such list"));
  return *request;
}

void KWLLiveBaseViewModel::fail(Fetch kind, bool, const rx::Error&) {
  // The refresh failed: the list shown is the old one, so its paging state comes back.
  auto& saved = savedPaging_[slot(static_cast<int>(kind))];
  if (!saved) return;
  idsOf(kind) = saved->ids;
  labelsHandledOf(kind) = saved->labelsHandled;
  // Also restores loadFinish: if the old list had ended, the saved path is the end marker and the
  // flag turns true again.
  setNextURLPath(saved->nextURLPath);
  saved.reset();
}

void KWLLiveBaseViewModel::apply(Fetch kind, bool refresh, const KWLLivePage& page) {
  savedPaging_[slot(static_cast<int>(kind))].reset();
  setNextURLPath(page.nextURL);
  // Replaced by each page, not accumulated, even when the broadcasts are appended.
  userArray_ = page.users;
  auto& ids = idsOf(kind);
  Rows rows;
  for (const auto& live : page.broadcasts) {
    if (!live || !live->broadcastID()) continue;
    // Drops repeats within the page as well as across pages. With 5 and 7 recorded, a page of 7,
    // 8, 8 adds only 8.
    const std::int64_t id = *live->broadcastID();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
    if (auto row = liveCellViewModelWithLive(live)) rows.push_back(std::move(row));
  }
  bool& labelsHandled = labelsHandledOf(kind);
  auto putLabels = [&] {
    if (page.tags.empty() || labelsHandled) return;
    if (!rows.empty()) {
      if (auto label = labelCellViewModelWithArray(page.tags)) rows.insert(rows.begin(), std::move(label));
    }
    // Set even when the page gave no rows and so no label row; later pages of this listing then
    // add none either.
    labelsHandled = true;
  };
  if (kind == Fetch::plain) {
    if (plainPagesShowLabels()) putLabels();
  } else if (refresh) {
    const bool hadRows = !rows.empty();
    putLabels();
    auto back = std::make_shared<KWLLiveCardCellViewModel>();
    back->setShowRecommendOrBackCell(true);
    // With a label row and broadcasts A and B the result is label, back, A, B; without tags it is
    // back, A, B. hadRows is taken before the back row exists, so index 1 is used only when rows
    // has an element, and an empty page gives the back row alone.
    rows.insert(rows.begin() + ((!page.tags.empty() && hadRows) ? 1 : 0), std::move(back));
  }
  Rows list;
  if (!refresh && rows_.get()) list = *rows_.get();
  list.insert(list.end(), rows.begin(), rows.end());
  // A new list is published instead of changing the old one, which others may still hold through
  // RowList. It is set before the reload is sent, so a listener reads the new rows.
  rows_.set(std::make_shared<const Rows>(std::move(list)));
  if (kind == Fetch::recommended) {
    reload_.sendNext(KWLLiveReload::withTip(page.tip.value_or(KWLLocalizedString("为你推荐了新的直播"))));
  } else {
    reload_.sendNext(KWLLiveReload::changed());
  }
}

void KWLLiveBaseViewModel::setNextURLPath(std::optional<std::string> path) {
  nextURLPath_ = std::move(path);
  loadFinish_.set(nextURLPath_ == KWLNetworkNextURLServerEmpty);
}

long KWLLiveBaseViewModel::numberOfLives() const {
  return rows_.get() ? static_cast<long>(rows_.get()->size()) : 0;
}

std::shared_ptr<KWLLiveFeedRowViewModel> KWLLiveBaseViewModel::liveCellViewModelAtIndex(long index) const {
  if (index < 0 || index >= numberOfLives()) return nullptr;
  return (*rows_.get())[static_cast<std::size_t>(index)];
}

void KWLLiveBaseViewModel::onReceiveRecentBroadcastStopNotification(const foundation::Value& ids) {
  // The count check also covers the null list before the first page, which the loop below would
  // dereference.
  if (!ids.is_array() || ids.empty() || numberOfLives() == 0) return;
  std::vector<std::int64_t> stopped;
  for (const auto& id : ids) {
    if (id.is_number_integer()) stopped.push_back(id.get<std::int64_t>());
    else if (id.is_number_float()) stopped.push_back(static_cast<std::int64_t>(id.get<double>()));
  }
  Rows kept;
  for (const auto& row : *rows_.get()) {
    const auto& live = row->live();
    // Rows without a broadcast, such as the back row, stay. The recorded identifiers are not
    // touched, so a stopped broadcast is not listed again by a later page of the same listing.
    const bool gone = live && live->broadcastID() &&
                      std::find(stopped.begin(), stopped.end(), *live->broadcastID()) != stopped.end();
    if (!gone) kept.push_back(row);
  }
  if (kept.size() == rows_.get()->size()) return;
  rows_.set(std::make_shared<const Rows>(std::move(kept)));
  reload_.sendNext(KWLLiveReload::changed());
}

rx::Signal<bool> KWLLiveBaseViewModel::showBlankViewSignal() const {
  // A null list counts as empty, so this is true before the first page. A list holding just the
  // back row is not blank.
  return livesSignal().map([](const RowList& rows) { return !rows || rows->empty(); });
}

rx::Signal<bool> KWLLiveBaseViewModel::showInfiniteScrollingSignal() const {
  return livesSignal().map([](const RowList& rows) { return rows && !rows->empty(); });
}
