/*
 * Holds the following feed's live rows and a separate list of photo rows, and turns server pages,
 * notifications and banner updates into reload events for the page. Each list has a command that
 * fetches, a next-page path and a generation number that lets a late page be recognised and
 * dropped. Results pass through apply or applyPhotos, which change the rows, refresh the derived
 * flags and then announce the change. The model must be owned by a shared pointer, because its
 * asynchronous callbacks reach it through weak ones.
 */
#include "discovery/feeds/KWLHomePageViewModel.h"

#include "models/discovery/KWLBannerModel.h"

#include "platform/foundation/Json.h"

#include <algorithm>

#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "discovery/cells/KWLLiveCardCellViewModel.h"
#include "discovery/feeds/KWLLiveBaseViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/settings/KWLLocation.h"
#include "models/photos/KWLPhoto.h"
#include "network/KWLNetworkingManager.h"
#include "photos/KWLHomePagePhotoCell.h"
#include "photos/KWLPhotoUpload.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UniqueAppend.h"
#include "settings/KWLLocationManager.h"

namespace {

// Makes a row that carries a type but no live; the page and the stop handler tell it from a
// broadcast by that missing live.
std::shared_ptr<KWLLiveCardCellViewModel> entry(long type) {
  auto row = std::make_shared<KWLLiveCardCellViewModel>();
  row->setCellType(type);
  return row;
}

}  // namespace

std::shared_ptr<KWLHomePageViewModel> KWLHomePageViewModel::create() {
  std::shared_ptr<KWLHomePageViewModel> model(new KWLHomePageViewModel());
  std::weak_ptr<KWLHomePageViewModel> weak = model;
  model->fetchPhotosCommand_ = std::make_unique<rx::Command<bool, KWLPhotoPage>>([weak](const bool& refresh) {
    auto self = weak.lock();
    if (!self) return rx::Signal<KWLPhotoPage>::empty();
    if (refresh) {
      // Only a fetch that really starts overtakes the one before it.
      ++self->photoGeneration_;
      self->setPhotosNextURLPath(std::nullopt);
    }
    // An empty path asks for the first page, and the server-empty marker means the end was
    // reached. A refresh has just cleared the path, so only load-more can fail here, and it does
    // so without a request.
    if (self->photosNextURLPath_ == KWLNetworkNextURLServerEmpty) {
      return rx::Signal<KWLPhotoPage>::fail(rx::Error(KWLPhotoNetworkErrorDomain, KWLNoMoreDataCode,
                                                      std::string(KWLPhotoNetworkErrorKey) + ": NO More Data"));
    }
    return KWLNetworkingManagerPhoto::fetchPhotosWithCommentsNextURLPath(self->photosNextURLPath_);
  });
  // Lives are not fetched while a photo page loads.
  auto livesEnabled = model->fetchPhotosCommand_->executing().map([](const bool& busy) { return !busy; });
  model->fetchLivesCommand_ = std::make_unique<rx::Command<bool, KWLLiveFeedPage>>(livesEnabled, [weak](const bool& refresh) {
    auto self = weak.lock();
    if (!self) return rx::Signal<KWLLiveFeedPage>::empty();
    if (refresh) {
      // Only a fetch that really starts overtakes the one before it: a refresh the
      // command refuses leaves the running fetch's page to be shown.
      ++self->generation_;
      self->setNextURLPath(std::nullopt);
    }
    if (self->nextURLPath_ == KWLNetworkNextURLServerEmpty) {
      return rx::Signal<KWLLiveFeedPage>::fail(rx::Error(KWLLiveNetworkErrorDomain, KWLNoMoreDataCode,
                                                         std::string(KWLLiveNetworkErrorKey) + ": NO More Data"));
    }
    // Without a known location the request goes out with latitude and longitude 0 instead of
    // waiting for one.
    const auto location = KWLLocationManager::shareInstance().currentLocation();
    return KWLNetworkingManagerBroadcast::fetchFollowingLivesSignalWithLatitude(
        location ? location->latitude : 0, location ? location->longitude : 0, self->nextURLPath_);
  });
  model->didBecomeActive().takeUntil(model->lifetime().ended()).subscribe([weak](const rx::Unit&) {
    if (auto self = weak.lock()) self->fetchLivesWithRefresh(true);
  });
  model->bannerSubscription_ =
      KWLBannerModel::shareInstance().bannerFollowingSignal().subscribe([weak](const KWLBannerModel::Banners& banners) {
        if (auto self = weak.lock()) self->setBannerInfoArray(banners);
      });
  auto& center = foundation::NotificationCenter::defaultCenter();
  model->observers_.push_back(
      center.addObserver(KWLRecentStoppedBroadcastIDsNotification, [weak](const foundation::Notification& note) {
        auto self = weak.lock();
        if (!self || !note.userInfo().is_object()) return;
        const auto ids = note.userInfo().find("ids");
        if (ids != note.userInfo().end()) self->onReceiveRecentBroadcastStopNotification(*ids);
      }));
  // The rows stay and are only drawn again, so their texts can be taken in the new language
  // without a fetch.
  model->observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->reload_.sendNext({KWLFollowReload::Kind::reload, std::nullopt});
  }));
  model->observers_.push_back(
      center.addObserver(KWLPhotoUploadSuccessNotification, [weak](const foundation::Notification& note) {
        // The notification carries a bare pointer, so whoever posts it must pass a KWLPhoto as the
        // object; the cast cannot check that.
        if (auto self = weak.lock()) self->onReceivePhotoUploadNotification(static_cast<const KWLPhoto*>(note.object));
      }));
  model->observers_.push_back(
      center.addObserver(KWLPhotoDeleteSuccessNotification, [weak](const foundation::Notification& note) {
        if (auto self = weak.lock()) self->onReceiveDeletePhotoNotification(static_cast<const KWLPhoto*>(note.object));
      }));
  return model;
}

void KWLHomePageViewModel::fetchLivesWithRefresh(bool refresh) {
  // Taken before execute, because a refresh that starts clears the path.
  const auto saved = nextURLPath_;
  auto result = fetchLivesCommand_->execute(refresh);
  // Read after execute, so a refresh that started sees its own increment. Load-more does not raise
  // the number: after refresh 4 it also runs as 4, and if refresh 5 starts meanwhile, its page no
  // longer matches and is dropped.
  const std::uint64_t generation = generation_;
  std::weak_ptr<KWLHomePageViewModel> weak = weak_from_this();
  result.subscribe(
      [weak, refresh, generation](const KWLLiveFeedPage& page) {
        auto self = weak.lock();
        if (!self) return;
        if (generation != self->generation_) {
          // The dropped page changes no rows, but the finish value is written again so that the
          // load-more footer's signal still gets an answer.
          self->loadFinish_.set(self->loadFinish_.get());
          return;
        }
        self->apply(refresh, page);
      },
      [weak, refresh, saved, generation](const rx::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        // The shown list stays, and so does its next page.
        if (refresh && error.domain() != rx::kCommandErrorDomain && generation == self->generation_) {
          self->setNextURLPath(saved);
        } else {
          self->loadFinish_.set(self->loadFinish_.get());
        }
        self->reload_.sendNext({KWLFollowReload::Kind::fetched, error});
      });
}

void KWLHomePageViewModel::apply(bool refresh, const KWLLiveFeedPage& page) {
  setNextURLPath(std::get<0>(page));
  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> lives;
  for (const auto& live : std::get<1>(page)) {
    if (!live) continue;
    auto row = KWLLiveCardCellViewModel::initWithLive(live);
    row->setIsMyFocusLiveCellViewModel(true);
    row->setCellType(live->typeNum() == 2 ? kSharedLive : kLive);
    lives.push_back(std::move(row));
  }
  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> list;
  if (refresh) {
    fetchLivesFinished_ = false;
    list = std::move(lives);
  } else {
    // The old header and footer come off before the new lives are added, or the footer would end
    // up in the middle. With 3 lives shown and 2 new ones, 5 rows shrink to 3, grow to 5 and end
    // as 7.
    for (const auto& row : rows_) {
      if (row->cellType() != kHeader && row->cellType() != kFooter) list.push_back(row);
    }
    // Feeds shift between requests, so a later page can repeat a broadcast already listed; rows
    // are compared by broadcast ID.
    foundation::appendUnique(list, lives, [](const auto& row) {
      return row && row->live() ? row->live()->broadcastID() : std::nullopt;
    });
  }
  // An empty feed gets no header or footer either, so rows_ is truly empty and the blank view can
  // appear if there are no photos.
  if (!list.empty()) {
    list.insert(list.begin(), entry(kHeader));
    list.push_back(entry(kFooter));
  }
  rows_ = std::move(list);
  updateDerived();
  reload_.sendNext({KWLFollowReload::Kind::fetched, std::nullopt});
  // Stays set until a refreshed page is applied; the page checks it before loading more.
  if (nextURLPath_ == KWLNetworkNextURLServerEmpty) fetchLivesFinished_ = true;
}

void KWLHomePageViewModel::setNextURLPath(std::optional<std::string> path) {
  nextURLPath_ = std::move(path);
  loadFinish_.set(nextURLPath_ == KWLNetworkNextURLServerEmpty);
  updateDerived();
}

void KWLHomePageViewModel::setPhotosNextURLPath(std::optional<std::string> path) {
  photosNextURLPath_ = std::move(path);
  updateDerived();
}

// Has to run after every change to either row list or either next-page path, since the flags are
// not computed on reading. A path that is unset or marks the end does not count as more to load.
void KWLHomePageViewModel::updateDerived() {
  const auto more = [](const std::optional<std::string>& path) { return path && *path != KWLNetworkNextURLServerEmpty; };
  hasLives_.set(!rows_.empty() || !photoRows_.empty());
  showInfiniteScrolling_.set(more(nextURLPath_) || more(photosNextURLPath_));
}

rx::Signal<bool> KWLHomePageViewModel::showBlankViewSignal() const {
  return hasLives_.signal().map([](const bool& has) { return !has; });
}

bool KWLHomePageViewModel::isFetchingPhotos() const { return fetchPhotosCommand_->isExecuting(); }

// Follows the same steps as the lives fetch, with two differences: a late page is dropped without
// a signal, and a failure is announced as a plain reload, so it does not end the page's pull
// header.
void KWLHomePageViewModel::fetchPhotosWithRefresh(bool refresh) {
  const auto saved = photosNextURLPath_;
  auto result = fetchPhotosCommand_->execute(refresh);
  const std::uint64_t generation = photoGeneration_;
  std::weak_ptr<KWLHomePageViewModel> weak = weak_from_this();
  result.subscribe(
      [weak, refresh, generation](const KWLPhotoPage& page) {
        auto self = weak.lock();
        if (!self) return;
        if (generation != self->photoGeneration_) {
          return;
        }
        self->applyPhotos(refresh, page);
      },
      [weak, refresh, saved, generation](const rx::Error& error) {
        auto self = weak.lock();
        if (!self) return;
        // A failed first page keeps the shown list's next page, so load-more does not
        // append the first page again.
        if (refresh && error.domain() != rx::kCommandErrorDomain && generation == self->photoGeneration_) {
          self->setPhotosNextURLPath(saved);
        }
        self->reload_.sendNext({KWLFollowReload::Kind::reload, std::nullopt});
      });
}

void KWLHomePageViewModel::applyPhotos(bool refresh, const KWLPhotoPage& page) {
  setPhotosNextURLPath(std::get<0>(page));
  PhotoRows added;
  for (const auto& photo : std::get<1>(page)) {
    if (photo) added.push_back(std::make_shared<KWLHomePagePhotoCellViewModel>(photo));
  }
  if (refresh) photoRows_ = std::move(added);
  else {
    foundation::appendUnique(photoRows_, added, [](const auto& row) {
      return row && row->photo() ? row->photo()->photoID() : std::nullopt;
    });
  }
  updateDerived();
  std::weak_ptr<KWLHomePageViewModel> weak = weak_from_this();
  // The rows change at once, but the redraw is announced a quarter of a second later; a model
  // released in between sends nothing.
  foundation::after(foundation::seconds(0.25), [weak] {
    if (auto self = weak.lock()) self->reload_.sendNext({KWLFollowReload::Kind::reload, std::nullopt});
  });
}

std::shared_ptr<KWLHomePagePhotoCellViewModel> KWLHomePageViewModel::photoCellViewModelAtIndex(long index) const {
  if (index < 0 || index >= static_cast<long>(photoRows_.size())) return nullptr;
  return photoRows_[static_cast<std::size_t>(index)];
}

namespace {

// A photo without an ID never matches, because an empty optional is not equal to a number.
bool samePhoto(const std::shared_ptr<KWLHomePagePhotoCellViewModel>& row, std::int64_t id) {
  return row && row->photo() && row->photo()->photoID() == id;
}

}  // namespace

void KWLHomePageViewModel::deletePhoto(const std::shared_ptr<KWLPhoto>& photo) {
  if (!photo || !photo->photoID() || photoRows_.empty()) return;
  const std::int64_t id = *photo->photoID();
  // A photo that is not in the list sends no request, so deleting works only for photos this model
  // holds.
  if (std::none_of(photoRows_.begin(), photoRows_.end(), [id](const auto& row) { return samePhoto(row, id); })) return;
  std::weak_ptr<KWLHomePageViewModel> weak = weak_from_this();
  KWLNetworkingManagerPhoto::deletePhotoByID(id).subscribe(
      [weak, id](const bool&) {
        auto self = weak.lock();
        if (!self) return;
        auto& rows = self->photoRows_;
        // The row is looked up again by ID, because the list may have changed while the request
        // ran and an earlier position would be stale. If the delete notification removed it first,
        // there is nothing left to announce.
        auto it = std::find_if(rows.begin(), rows.end(), [id](const auto& row) { return samePhoto(row, id); });
        if (it == rows.end()) return;
        rows.erase(it);
        self->updateDerived();
        self->reload_.sendNext({KWLFollowReload::Kind::listChanged, std::nullopt});
      },
      [](const rx::Error&) {});
}

void KWLHomePageViewModel::onReceivePhotoUploadNotification(const KWLPhoto* photo) {
  if (!photo) return;
  // The photo is copied, since the pointer belongs to the notification's sender and the row must
  // outlive it. The new row goes to the front and the next-page path is untouched.
  photoRows_.insert(photoRows_.begin(), std::make_shared<KWLHomePagePhotoCellViewModel>(std::make_shared<KWLPhoto>(*photo)));
  updateDerived();
  reload_.sendNext({KWLFollowReload::Kind::reload, std::nullopt});
}

// Handles a deletion already done elsewhere, so the row is only removed locally and no request is
// sent. A second notice for the same photo finds no row and causes no redraw.
void KWLHomePageViewModel::onReceiveDeletePhotoNotification(const KWLPhoto* photo) {
  if (!photo || !photo->photoID() || photoRows_.empty()) return;
  const std::int64_t id = *photo->photoID();
  auto it = std::find_if(photoRows_.begin(), photoRows_.end(), [id](const auto& row) { return samePhoto(row, id); });
  if (it == photoRows_.end()) return;
  photoRows_.erase(it);
  updateDerived();
  reload_.sendNext({KWLFollowReload::Kind::listChanged, std::nullopt});
}

// Out-of-range sections, including negative ones, give null, which the table callbacks check
// before using the row.
std::shared_ptr<KWLLiveCardCellViewModel> KWLHomePageViewModel::cellViewModelAtSection(long section) const {
  if (section < 0 || section >= numberOfSections()) return nullptr;
  return rows_[static_cast<std::size_t>(section)];
}

void KWLHomePageViewModel::onReceiveRecentBroadcastStopNotification(const foundation::Value& ids) {
  if (!ids.is_array() || ids.empty() || rows_.empty()) return;
  std::vector<std::int64_t> stopped;
  for (const auto& id : ids) {
    // Entries that are not numbers are skipped, so one bad value does not spoil the rest of the
    // list.
    if (id.is_number()) stopped.push_back(id.get<std::int64_t>());
  }
  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> kept;
  for (const auto& row : rows_) {
    const auto& live = row->live();
    // Header and footer rows have no live and are kept. With rows header, 11, 12, footer and
    // stopped IDs 12 and 99, header, 11 and footer remain, and the unknown 99 has no effect.
    const bool gone = live && live->broadcastID() &&
                      std::find(stopped.begin(), stopped.end(), *live->broadcastID()) != stopped.end();
    if (!gone) kept.push_back(row);
  }
  // Equal sizes mean none of the stopped broadcasts was listed, so the table is spared a redraw.
  if (kept.size() == rows_.size()) return;
  rows_ = std::move(kept);
  updateDerived();
  reload_.sendNext({KWLFollowReload::Kind::listChanged, std::nullopt});
}
