/*
 * Loads the followed lives page by page, then the popular photos, and keeps the banner list,
 * publishing changes through signals. Each list has a next-page path: none asks for the first
 * page, and KWLNetworkNextURLServerEmpty means the server has no more. When a page of lives brings
 * that end mark, the photos are loaded from their start. Notifications of uploads, deletions,
 * stopped broadcasts, language and banners edit the same state. Each change to a list or path must
 * be followed by bind(), which derives the blank-view, scrolling and finished flags.
 */
#include "discovery/following/KWLLivePhotoFollowingViewModel.h"

#include <algorithm>

#include "platform/foundation/Json.h"

#include "app/core/KWLPhoto+KWLAdditions.h"
#include "app/core/KWLTabBarNotifications.h"
#include "app/core/KWLUtility.h"
#include "discovery/following/KWLLiveFollowingCellViewModel.h"
#include "models/app/KWLBroadcast.h"
#include "models/discovery/KWLLiveFollowingBannerModel.h"
#include "models/photos/KWLPhoto.h"
#include "models/settings/KWLLocation.h"
#include "network/KWLNetworkingManager.h"
#include "network/KWLPing.h"
#include "photos/KWLPhotoFollowingCell.h"
#include "photos/KWLPhotoUpload.h"
#include "platform/foundation/UniqueAppend.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/KWLLocationManager.h"

namespace {

rx::Error noMoreData(const char* domain, const char* key) {
  return rx::Error(domain, KWLLivePhotoNoMoreDataCode, std::string(key) + ": NO More Data");
}

// True only for a path that leads to a further page; both "not asked yet" and "no more" give
// false.
bool isNextPath(const std::optional<std::string>& path) { return path && *path != KWLNetworkNextURLServerEmpty; }

}  // namespace

KWLLivePhotoFollowingViewModel::KWLLivePhotoFollowingViewModel() = default;
KWLLivePhotoFollowingViewModel::~KWLLivePhotoFollowingViewModel() = default;

// Kept apart from the constructor because weak_from_this() is empty until a shared_ptr owns the
// object. Until this has run there are no commands, and both fetch methods return without doing
// anything.
void KWLLivePhotoFollowingViewModel::init() {
  std::weak_ptr<KWLLivePhotoFollowingViewModel> weak = weak_from_this();
  fetchPhotosCommand_ = std::make_unique<rx::Command<bool, KWLPhotoPage>>([weak](const bool& refresh) {
    auto self = weak.lock();
    if (!self) return rx::Signal<KWLPhotoPage>::empty();
    // Dropping the path first makes a refresh ask for the first page, and also lifts an earlier
    // end mark that would fail the check below.
    if (refresh) self->setPhotosNextURLPath(std::nullopt);
    // No request is made past the end. The error reaches the subscriber in fetchPhotosWithRefresh,
    // which sends a reload.
    if (self->photosNextURLPath_ == KWLNetworkNextURLServerEmpty) {
      return rx::Signal<KWLPhotoPage>::fail(noMoreData(KWLLivePhotoPhotoErrorDomain, KWLLivePhotoPhotoErrorKey));
    }
    return KWLNetworkingManagerPhoto::fetchPopularPhotosWithNextURLPath(self->photosNextURLPath_);
  });
  // Lives wait while a photo page loads.
  auto enabled = fetchPhotosCommand_->executing().map([](const bool& running) { return !running; });
  // The photo command has to exist before this one, since the enabled signal is taken from it.
  fetchLivesCommand_ =
      std::make_unique<rx::Command<bool, KWLLiveFeedPage>>(enabled, [weak](const bool& refresh) {
        auto self = weak.lock();
        if (!self) return rx::Signal<KWLLiveFeedPage>::empty();
        if (refresh) self->setLivesNextURLPath(std::nullopt);
        if (self->livesNextURLPath_ == KWLNetworkNextURLServerEmpty) {
          self->fetchLivesFinished_ = true;
          return rx::Signal<KWLLiveFeedPage>::fail(noMoreData(KWLLivePhotoLiveErrorDomain, KWLLivePhotoLiveErrorKey));
        }
        const auto location = KWLLocationManager::shareInstance().currentLocation();
        // With no known location the request carries 0, 0.
        return KWLNetworkingManagerBroadcast::fetchFollowingLivesSignalWithLatitude(
            location ? location->latitude : 0, location ? location->longitude : 0, self->livesNextURLPath_);
      });

  didBecomeActive().takeUntil(lifetime().ended()).subscribe([weak](const rx::Unit&) {
    if (auto self = weak.lock()) self->fetchLivesWithRefresh(true);
  });
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(KWLPhotoUploadSuccessNotification, [weak](const foundation::Notification& n) {
    auto self = weak.lock();
    if (!self || !n.object) return;
    // The row gets its own copy, so it does not depend on the sender's photo object living on
    // after the notification.
    auto photo = std::make_shared<KWLPhoto>(*static_cast<const KWLPhoto*>(n.object));
    auto row = std::make_shared<KWLPhotoFollowingCellViewModel>(std::move(photo));
    row->willRunAppearAnimation = true;
    // The list is edited as a copy and stored through setPhotos, so that bind() runs before the
    // reload goes out.
    Photos photos = self->photos_;
    photos.insert(photos.begin(), std::move(row));
    self->setPhotos(std::move(photos));
    self->reload_.sendNext(true);
  }));
  observers_.push_back(center.addObserver(KWLLivePhotoDeleteSuccessNotification, [weak](const foundation::Notification& n) {
    if (auto self = weak.lock()) self->onReceiveDeletePhotoNotification(n);
  }));
  observers_.push_back(center.addObserver(KWLChangeLanguageNotification, [weak](const foundation::Notification&) {
    if (auto self = weak.lock()) self->reload_.sendNext(true);
  }));
  observers_.push_back(
      center.addObserver(KWLRecentStoppedBroadcastIDsNotification, [weak](const foundation::Notification& n) {
        auto self = weak.lock();
        if (!self || !n.userInfo().is_object()) return;
        const auto ids = n.userInfo().find("ids");
        if (ids != n.userInfo().end()) self->onReceiveRecentBroadcastStopNotification(*ids);
      }));
  observers_.push_back(center.addObserver(KWLBannerUpdateNotification, [weak](const foundation::Notification&) {
    auto self = weak.lock();
    if (!self) return;
    // The list is read before the signal goes out, because the stage reloads on that signal and
    // must find the new banners.
    self->fetchBannerInfo();
    self->showBanner_.sendNext(true);
  }));
}

// Stored banners are read here only while none are held; later changes come with the banner
// notification. A failed fetch, including one past the last page, still sends a reload so that
// listeners can end their refresh state.
void KWLLivePhotoFollowingViewModel::fetchLivesWithRefresh(bool refresh) {
  if (!fetchLivesCommand_) return;
  if (refresh && (!bannerInfoArray_ || bannerInfoArray_->empty())) fetchBannerInfo();
  std::weak_ptr<KWLLivePhotoFollowingViewModel> weak = weak_from_this();
  fetchLivesCommand_->execute(refresh).subscribe(
      [weak, refresh](const KWLLiveFeedPage& page) {
        if (auto self = weak.lock()) self->applyLives(refresh, page);
      },
      [weak](const rx::Error&) {
        if (auto self = weak.lock()) self->reload_.sendNext(true);
      });
}

void KWLLivePhotoFollowingViewModel::applyLives(bool refresh, const KWLLiveFeedPage& page) {
  // The path is stored first because the check at the end of this method uses it to decide whether
  // photos follow.
  setLivesNextURLPath(std::get<0>(page));
  Lives lives;
  for (const auto& live : std::get<1>(page)) {
    if (live) lives.push_back(KWLLiveFollowingCellViewModel::initWithLive(live));
  }
  if (refresh) {
    fetchLivesFinished_ = false;
    setLives(std::move(lives));
  } else {
    // Further pages are merged into a copy with the broadcast ID as the key; a row without a
    // broadcast yields no key.
    Lives all = lives_;
    foundation::appendUnique(all, lives, [](const auto& row) {
      return row && row->live() ? row->live()->broadcastID() : std::nullopt;
    });
    setLives(std::move(all));
  }
  if (!lives_.empty()) reload_.sendNext(false);
  // Photos follow the last page of lives, from their first page.
  if (livesNextURLPath_ == KWLNetworkNextURLServerEmpty) fetchPhotosWithRefresh(true);
}

// applyLives calls this with true, so each time the lives reach their end the photo list is
// replaced from its first page.
void KWLLivePhotoFollowingViewModel::fetchPhotosWithRefresh(bool refresh) {
  if (!fetchPhotosCommand_) return;
  std::weak_ptr<KWLLivePhotoFollowingViewModel> weak = weak_from_this();
  fetchPhotosCommand_->execute(refresh).subscribe(
      [weak, refresh](const KWLPhotoPage& page) {
        if (auto self = weak.lock()) self->applyPhotos(refresh, page);
      },
      [weak](const rx::Error&) {
        if (auto self = weak.lock()) self->reload_.sendNext(true);
      });
}

void KWLLivePhotoFollowingViewModel::applyPhotos(bool refresh, const KWLPhotoPage& page) {
  setPhotosNextURLPath(std::get<0>(page));
  Photos photos;
  for (const auto& photo : std::get<1>(page)) {
    if (!photo) continue;
    // Done before the row model is built, so the row starts from a photo whose thumbnail URL has
    // been generated.
    kwl_generateThumbnailURL(*photo);
    photos.push_back(std::make_shared<KWLPhotoFollowingCellViewModel>(photo));
  }
  if (refresh) {
    setPhotos(std::move(photos));
  } else {
    Photos all = photos_;
    foundation::appendUnique(all, photos, [](const auto& row) {
      return row && row->photo() ? row->photo()->photoID() : std::nullopt;
    });
    setPhotos(std::move(all));
  }
  // Sent even when the page held no photos, unlike in applyLives, where an empty list sends no
  // reload.
  reload_.sendNext(true);
}

// Missing, non-array or empty stored data clears the list. Entries that are not objects or do not
// convert are skipped, so the list can also be present but empty, which is why readers test for
// both.
void KWLLivePhotoFollowingViewModel::fetchBannerInfo() {
  const auto stored = foundation::UserDefaults::standard().object(KWLLiveBannerKey);
  if (!stored || !stored->is_array() || stored->empty()) {
    bannerInfoArray_.reset();
    return;
  }
  Banners banners;
  for (const auto& entry : *stored) {
    if (!entry.is_object()) continue;
    if (auto banner = KWLBaseModel::objectWithKeyValues<KWLLiveFollowingBannerModel>(entry)) {
      banners.push_back(std::move(banner));
    }
  }
  bannerInfoArray_ = std::move(banners);
}

long KWLLivePhotoFollowingViewModel::numberOfItemsInSection(long section) const {
  switch (section) {
    case kBanner: return bannerInfoArray_ && !bannerInfoArray_->empty() ? 1 : 0;
    // The extra item is the end card, present whenever hasLives() holds: three lives then give
    // four items. cellViewModelAtIndexPath has no model for that last index, and the stage relies
    // on the null.
    case kLives: return static_cast<long>(lives_.size()) + (hasLives() ? 1 : 0);
    case kPhotos: return static_cast<long>(photos_.size());
    default: return 0;
  }
}

// Null is a normal answer here, for the banner, the end card and indexes out of range, so callers
// must check for it.
std::shared_ptr<rx::ViewModel> KWLLivePhotoFollowingViewModel::cellViewModelAtIndexPath(long section, long item) const {
  if (item < 0) return nullptr;
  const auto index = static_cast<std::size_t>(item);
  if (section == kLives && index < lives_.size()) return lives_[index];
  if (section == kPhotos && index < photos_.size()) return photos_[index];
  return nullptr;
}

// IDs that are not integers are ignored, and rows without a broadcast ID are kept. With lives 7,
// 8, 9 and a stopped 8, the list becomes 7, 9.
void KWLLivePhotoFollowingViewModel::onReceiveRecentBroadcastStopNotification(const foundation::Value& broadcastIDs) {
  if (!broadcastIDs.is_array() || broadcastIDs.empty() || lives_.empty()) return;
  std::vector<std::int64_t> stopped;
  for (const auto& id : broadcastIDs) {
    if (id.is_number_integer()) stopped.push_back(id.get<std::int64_t>());
  }
  bool dropped = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Lives kept;
    for (const auto& row : lives_) {
      const auto& live = row->live();
      const bool gone = live && live->broadcastID() &&
                        std::find(stopped.begin(), stopped.end(), *live->broadcastID()) != stopped.end();
      if (gone) {
        dropped = true;
      } else {
        kept.push_back(row);
      }
    }
    if (dropped) lives_ = std::move(kept);
  }
  // Without a match nothing is sent, which spares the grid a needless reload. bind() and the
  // signal come after the lock's scope, since std::mutex is not recursive and a subscriber could
  // lead back here.
  if (!dropped) return;
  bind();
  reload_.sendNext(std::nullopt);
}

void KWLLivePhotoFollowingViewModel::onReceiveDeletePhotoNotification(const foundation::Notification& note) {
  if (!note.object || photos_.empty()) return;
  const auto deletedID = static_cast<const KWLPhoto*>(note.object)->photoID();
  // Needed because two empty optionals compare equal: without this return, a photo with no ID
  // would remove the first row that has none either.
  if (!deletedID) return;
  bool removed = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = std::find_if(photos_.begin(), photos_.end(), [&](const auto& row) {
      return row && row->photo() && row->photo()->photoID() == deletedID;
    });
    if (it != photos_.end()) {
      // Only the first row with this ID is removed.
      photos_.erase(it);
      removed = true;
    }
  }
  if (!removed) return;
  bind();
  reload_.sendNext(std::nullopt);
}

// Storing through the four setters runs bind() each time; the two removal handlers above write to
// the lists directly and so call it themselves.
void KWLLivePhotoFollowingViewModel::setLivesNextURLPath(std::optional<std::string> path) {
  livesNextURLPath_ = std::move(path);
  bind();
}

void KWLLivePhotoFollowingViewModel::setPhotosNextURLPath(std::optional<std::string> path) {
  photosNextURLPath_ = std::move(path);
  bind();
}

void KWLLivePhotoFollowingViewModel::setLives(Lives lives) {
  lives_ = std::move(lives);
  bind();
}

void KWLLivePhotoFollowingViewModel::setPhotos(Photos photos) {
  photos_ = std::move(photos);
  bind();
}

// An unset path is not equal to the end mark, so loadFinish_ stays false until a photo page brings
// that mark. With lives ended and photos at a further path, scrolling is on; once the photos end
// too, it goes off and loadFinish_ becomes true. During a refresh that has cleared both paths,
// scrolling is off as well.
void KWLLivePhotoFollowingViewModel::bind() {
  loadFinish_ = photosNextURLPath_ == KWLNetworkNextURLServerEmpty;
  showBlankView_.set(!hasLives());
  showInfiniteScrolling_.set(isNextPath(livesNextURLPath_) || isNextPath(photosNextURLPath_));
}
