#pragma once
// A following feed of three sections in one grid: the stored banners, the live broadcasts
// of the users the signed-in user follows ("/api/v4/getFollowingBroadcasts" with the stored
// location, 0 and 0 when none), and, once the lives reached their last page, the popular
// photos ("/api/v4/getPopularPhotos") from their first page on. Lives are not fetched while
// a photo page loads. Stopped broadcasts and deleted photos leave the lists; an uploaded
// photo goes first and pops in. Failures change no list and are told as a plain "redraw"
// value; the model shows no message. Create with std::make_shared, then call init().
// Main queue only.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager+Photo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Command.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"

class KWLLiveFollowingBannerModel;
class KWLLiveFollowingCellViewModel;
class KWLPhotoFollowingCellViewModel;

// The end-of-list failures of the two pagings (code 4001).
inline constexpr const char* KWLLivePhotoLiveErrorDomain = "com.qtx.qtx.liveNetwork";
inline constexpr const char* KWLLivePhotoLiveErrorKey = "com.qtx.qtx.liveNetworkErrorKey";
inline constexpr const char* KWLLivePhotoPhotoErrorDomain = "com.qtx.qtx.photoNetwork";
inline constexpr const char* KWLLivePhotoPhotoErrorKey = "com.qtx.qtx.photoNetworkErrorKey";
inline constexpr int KWLLivePhotoNoMoreDataCode = 4001;
// Posted with the deleted KWLPhoto as the object.
inline constexpr const char* KWLLivePhotoDeleteSuccessNotification = "KWLPhotoDeleteSuccessNotification";
inline constexpr const char* KWLBannerUpdateNotification = "KWLBannerUpdateNotification";

class KWLLivePhotoFollowingViewModel : public rx::ViewModel,
                                       public std::enable_shared_from_this<KWLLivePhotoFollowingViewModel> {
 public:
  enum Section : long { kBanner = 0, kLives = 1, kPhotos = 2 };
  using Lives = std::vector<std::shared_ptr<KWLLiveFollowingCellViewModel>>;
  using Photos = std::vector<std::shared_ptr<KWLPhotoFollowingCellViewModel>>;
  using Banners = std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>>;
  // One value of reloadSubject: true (a photo page, a failure, a language change), false
  // (a page of lives), nullopt (a list lost rows).
  using Reload = std::optional<bool>;

  KWLLivePhotoFollowingViewModel();
  ~KWLLivePhotoFollowingViewModel() override;
  // The commands, bindings and observers; call once after make_shared.
  void init();

  void fetchLivesWithRefresh(bool refresh);
  void fetchPhotosWithRefresh(bool refresh);
  void fetchBannerInfo();

  long numberOfSections() const { return 3; }
  long numberOfItemsInSection(long section) const;
  // The item's row model (a KWLLiveFollowingCellViewModel or KWLPhotoFollowingCellViewModel);
  // null for the banner item, the extra last item of the lives and anything past a list.
  std::shared_ptr<rx::ViewModel> cellViewModelAtIndexPath(long section, long item) const;

  void onReceiveRecentBroadcastStopNotification(const foundation::Value& broadcastIDs);
  void onReceiveDeletePhotoNotification(const foundation::Notification& note);

  rx::Signal<Reload> reloadSubject() const { return reload_.signal(); }
  rx::Signal<bool> showBannerSubject() const { return showBanner_.signal(); }
  // Current value, then every change.
  rx::Signal<bool> showBlankViewSignal() const { return showBlankView_.signal().distinctUntilChanged(); }
  rx::Signal<bool> showInfiniteScrollingSignal() const {
    return showInfiniteScrolling_.signal().distinctUntilChanged();
  }
  bool isFetchingLives() const { return fetchLivesCommand_ && fetchLivesCommand_->isExecuting(); }
  bool isFetchingPhotos() const { return fetchPhotosCommand_ && fetchPhotosCommand_->isExecuting(); }

  const Lives& liveCellViewModelArray() const { return lives_; }
  const Photos& photoCellViewModelArray() const { return photos_; }
  const std::optional<Banners>& bannerInfoArray() const { return bannerInfoArray_; }
  const std::optional<std::string>& livesNextURLPath() const { return livesNextURLPath_; }
  const std::optional<std::string>& photosNextURLPath() const { return photosNextURLPath_; }
  bool fetchLivesFinished() const { return fetchLivesFinished_; }
  bool loadFinish() const { return loadFinish_; }
  bool hasLives() const { return !lives_.empty() || !photos_.empty(); }
  bool hasPhotos() const { return !photos_.empty(); }

 private:
  void applyLives(bool refresh, const KWLLiveFeedPage& page);
  void applyPhotos(bool refresh, const KWLPhotoPage& page);
  void setLivesNextURLPath(std::optional<std::string> path);
  void setPhotosNextURLPath(std::optional<std::string> path);
  void setLives(Lives lives);
  void setPhotos(Photos photos);
  // The bound flags and signals follow the lists and paths.
  void bind();

  Lives lives_;
  Photos photos_;
  std::optional<Banners> bannerInfoArray_;
  std::optional<std::string> livesNextURLPath_;
  std::optional<std::string> photosNextURLPath_;
  bool fetchLivesFinished_ = false;
  bool loadFinish_ = false;
  rx::Property<bool> showBlankView_{true};
  rx::Property<bool> showInfiniteScrolling_{false};
  rx::Subject<Reload> reload_{"com.qtx.qtx.followReloadSubject"};
  rx::Subject<bool> showBanner_{"com.qtx.qtx.reloadBannerSubject"};
  std::unique_ptr<rx::Command<bool, KWLPhotoPage>> fetchPhotosCommand_;
  std::unique_ptr<rx::Command<bool, KWLLiveFeedPage>> fetchLivesCommand_;
  std::mutex lock_;
  std::vector<foundation::Observer> observers_;
};
