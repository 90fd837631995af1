/*
 * Runs all page requests through one command and turns each outcome into a value on reload_.
 * fetchRankingRefresh starts a run, run prepares the path and picks the request, and apply or fail
 * takes the result. The next path is the shared state: absent means the first page, the
 * server-empty marker means the end, anything else is the page to load next. Becoming active
 * triggers the first refresh.
 */
#include "discovery/ranks/KWLRankBaseViewModel.h"

#include "app/core/KWLUtility.h"
#include "app/ui/UIImage+KWLAddition.h"
#include "discovery/ranks/KWLRankCellViewModel.h"
#include "discovery/ranks/KWLRankUserUpdate.h"
#include "models/app/KWLUser.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/UniqueAppend.h"
#include "profile/KWLProfileNotifications.h"

KWLRankBaseViewModel::KWLRankBaseViewModel()
    : command_([this](const bool& refresh) { return run(refresh); }) {
  // The first page goes out when the screen turns the model active.
  activation_ = didBecomeActive().subscribe([this](const rx::Unit&) { fetchRankingRefresh(true); });
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [this](const foundation::Notification&) {
    reload_.sendNext({KWLRankReload::Kind::changed, {}});
  }));
  observers_.push_back(center.addObserver(KWLDisturbStatusChangeNotification, [this](const foundation::Notification& n) {
    if (auto user = kwl_userFromDisturbChange(n)) updateUser(user);
  }));
}

KWLRankBaseViewModel::~KWLRankBaseViewModel() {
  // The subscription captures a bare this, so it must end with the object.
  if (activation_) activation_->dispose();
}

void KWLRankBaseViewModel::setNextURLPath(std::optional<std::string> path) {
  nextURLPath_ = std::move(path);
  // An absent path compares unequal to the marker, so starting a refresh sets this to false.
  loadFinish_.set(nextURLPath_ == KWLNetworkNextURLServerEmpty);
}

rx::Signal<KWLUserPage> KWLRankBaseViewModel::run(bool refresh) {
  // Remembered for fail, which has to know whether there is a path to put back.
  refreshing_ = refresh;
  if (refresh) {
    // Save before clearing, or a failed refresh would have nothing to restore.
    pathBeforeRefresh_ = nextURLPath_;
    setNextURLPath(std::nullopt);
  }
  // Checked after the clearing above, so a refresh of a finished list still goes out; only a
  // load-more at the end fails, without a request.
  if (nextURLPath_ == KWLNetworkNextURLServerEmpty) {
    return rx::Signal<KWLUserPage>::fail(
        rx::Error(KWLRankNetworkErrorDomain, KWLRankNoMoreDataCode, std::string(KWLRankNetworkErrorKey) + ": NO More Data"));
  }
  return fetchRankingSignalRefresh(refresh);
}

void KWLRankBaseViewModel::fetchRankingRefresh(bool refresh) {
  std::weak_ptr<KWLRankBaseViewModel> weak = weak_from_this();
  // Must be read before execute: afterwards the command may be disabled by this very run, and a
  // real failure would pass for a refusal.
  const bool refused = !command_.isEnabled();
  command_.execute(refresh).subscribe(
      [weak, refresh](const KWLUserPage& page) {
        if (auto self = weak.lock()) self->apply(refresh, page);
      },
      [weak, refused](const rx::Error& error) {
        if (auto self = weak.lock()) self->fail(error, refused);
      });
}

void KWLRankBaseViewModel::apply(bool refresh, const KWLUserPage& page) {
  const auto& [next, users] = page;
  setNextURLPath(next);
  Rows rows;
  rows.reserve(users.size());
  for (const auto& user : users) {
    auto row = KWLRankCellViewModel::initWithUser(user);
    row->setAttributedEarning(attributedRankEarningForUser(*row->user()));
    rows.push_back(std::move(row));
  }
  if (refresh) {
    rows_ = std::move(rows);
  } else {
    // Keyed by user ID, so a user who moved from one page to the next between two requests is not
    // listed twice.
    foundation::appendUnique(rows_, rows, [](const auto& row) {
      return row && row->user() ? row->user()->userID() : std::nullopt;
    });
  }
  // Numbers the whole list again, not just the new rows. Indexes 0 to 2 get an image and no title;
  // index 3 gets no image and, by default, the title "4". Clearing the other field keeps a row
  // from showing both.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const long place = static_cast<long>(i);
    if (place < 3) {
      rows_[i]->setRankingImage(kwl_imageForRank(place));
      rows_[i]->setRankingTitle(std::nullopt);
    } else {
      rows_[i]->setRankingImage(nullptr);
      rows_[i]->setRankingTitle(titleForRank(place));
    }
  }
  reload_.sendNext({KWLRankReload::Kind::changed, {}});
}

void KWLRankBaseViewModel::fail(const rx::Error& error, bool refused) {
  KWLRankReload reload{KWLRankReload::Kind::requestFailed, error};
  // A refused run leaves the path and loadFinish_ alone, because they belong to the run still in
  // progress.
  if (refused) {
    reload.kind = KWLRankReload::Kind::refused;
  } else {
    if (refreshing_) {
      // The list shown stays, and so does the way to its next page.
      nextURLPath_ = pathBeforeRefresh_;
    }
    // Tests the domain as well as the code, since another domain may use the same number.
    if (error.domain() == KWLRankNetworkErrorDomain && error.code() == KWLRankNoMoreDataCode) {
      reload.kind = KWLRankReload::Kind::endOfList;
    }
    // Ends the footer's loading whatever the outcome.
    loadFinish_.set(nextURLPath_ == KWLNetworkNextURLServerEmpty);
  }
  reload_.sendNext(reload);
}

std::shared_ptr<KWLRankCellViewModel> KWLRankBaseViewModel::rankingCellViewModelAtIndexPath(long row) const {
  if (row < 0 || row >= static_cast<long>(rows_.size())) return nullptr;
  return rows_[static_cast<std::size_t>(row)];
}

void KWLRankBaseViewModel::updateUser(const std::shared_ptr<KWLUser>& user) {
  // Two absent IDs would compare equal, so a user without one must not reach the loop.
  if (!user || !user->userID()) return;
  for (const auto& row : rows_) {
    if (row->user()->userID() != user->userID()) continue;
    kwl_takeOverFollowState(*row, *user);
    reload_.sendNext({KWLRankReload::Kind::changed, {}});
    return;
  }
}
