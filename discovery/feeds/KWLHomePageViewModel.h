#pragma once
// The following feed's lists.
// Lives: the live broadcasts of the users the signed-in user follows,
// "/api/v4/getFollowingBroadcasts" with the stored location (0, 0 when none) on every
// page. The list is empty, or a header entry (cellType 2), the broadcasts in the server's
// order (cellType 1 for one a followed user shared, else 0), and a footer entry (cellType
// 3). Stopped broadcasts leave it; a failed refresh keeps the shown list's next page; a
// reply that a newer refresh overtook is dropped.
// Photos: photo posts with their newest comments ("/api/v4/getPhotosWithComments"),
// paged on their own; a photo the user just published goes first, a deleted one leaves.
// A live fetch is refused while a photo page loads. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager+Photo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Command.h"
#include "platform/rx/Disposable.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"

class KWLHomePagePhotoCellViewModel;
class KWLLiveCardCellViewModel;
class KWLLiveFollowingBannerModel;
class KWLPhoto;

inline constexpr const char* KWLLiveNetworkErrorKey = "com.qtx.qtx.liveNetworkErrorKey";
inline constexpr const char* KWLPhotoNetworkErrorDomain = "com.qtx.qtx.photoNetwork";
inline constexpr const char* KWLPhotoNetworkErrorKey = "com.qtx.qtx.photoNetworkErrorKey";
// Posted with the deleted photo (a const KWLPhoto*) as its object.
inline constexpr const char* KWLPhotoDeleteSuccessNotification = "KWLPhotoDeleteSuccessNotification";

// What the following feed tells its screen: an entry went (listChanged), a live fetch
// ended (fetched, with its error when it failed), or the photos or texts changed (reload).
struct KWLFollowReload {
  enum class Kind { unknown = 0, listChanged, fetched, reload };
  Kind kind = Kind::unknown;
  std::optional<rx::Error> error;  // kind fetched
};

class KWLHomePageViewModel : public rx::ViewModel, public std::enable_shared_from_this<KWLHomePageViewModel> {
 public:
  enum CellType : long { kLive = 0, kSharedLive = 1, kHeader = 2, kFooter = 3 };

  static std::shared_ptr<KWLHomePageViewModel> create();
  ~KWLHomePageViewModel() {
    if (bannerSubscription_) bannerSubscription_->dispose();
  }

  void fetchLivesWithRefresh(bool refresh);
  void fetchPhotosWithRefresh(bool refresh);
  // Deletes the photo on the server, then its entry; a failure changes nothing.
  void deletePhoto(const std::shared_ptr<KWLPhoto>& photo);
  void onReceiveRecentBroadcastStopNotification(const foundation::Value& ids);
  void onReceiveDeletePhotoNotification(const KWLPhoto* photo);
  void onReceivePhotoUploadNotification(const KWLPhoto* photo);

  long numberOfSections() const { return static_cast<long>(rows_.size()); }
  long numberOfItemsInSection(long) const { return 1; }
  // The entry of `section`; null outside the list.
  std::shared_ptr<KWLLiveCardCellViewModel> cellViewModelAtSection(long section) const;
  const std::vector<std::shared_ptr<KWLLiveCardCellViewModel>>& liveCellViewModelArray() const { return rows_; }
  const std::optional<std::string>& livesNextURLPath() const { return nextURLPath_; }
  bool fetchLivesFinished() const { return fetchLivesFinished_; }
  bool loadFinish() const { return loadFinish_.get(); }
  rx::Signal<bool> loadFinishSignal() const { return loadFinish_.signal(); }
  using PhotoRows = std::vector<std::shared_ptr<KWLHomePagePhotoCellViewModel>>;
  const PhotoRows& photoCellViewModelArray() const { return photoRows_; }
  // The photo entry at `index`; null outside the list.
  std::shared_ptr<KWLHomePagePhotoCellViewModel> photoCellViewModelAtIndex(long index) const;
  const std::optional<std::string>& photosNextURLPath() const { return photosNextURLPath_; }
  bool isFetchingPhotos() const;
  bool hasPhotos() const { return !photoRows_.empty(); }
  bool hasLives() const { return hasLives_.get(); }
  rx::Signal<bool> showBlankViewSignal() const;
  // True while either list has a further page to ask for.
  rx::Signal<bool> showInfiniteScrollingSignal() const { return showInfiniteScrolling_.signal(); }
  rx::Signal<KWLFollowReload> reloadSubject() const { return reload_.signal(); }
  using Banners = std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>>;
  // The following feed's banners as the banner model last sent them (empty: none shown).
  const Banners& bannerInfoArray() const { return bannerInfoArray_.get(); }
  void setBannerInfoArray(Banners banners) { bannerInfoArray_.set(std::move(banners)); }
  rx::Signal<Banners> bannerInfoArraySignal() const { return bannerInfoArray_.signal(); }

 private:
  KWLHomePageViewModel() = default;
  void apply(bool refresh, const KWLLiveFeedPage& page);
  void applyPhotos(bool refresh, const KWLPhotoPage& page);
  void setNextURLPath(std::optional<std::string> path);
  void setPhotosNextURLPath(std::optional<std::string> path);
  void updateDerived();

  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> rows_;
  std::optional<std::string> nextURLPath_;
  bool fetchLivesFinished_ = false;
  rx::Property<bool> loadFinish_{false};
  rx::Subject<KWLFollowReload> reload_{"com.qtx.qtx.followReloadSubject"};
  rx::Property<Banners> bannerInfoArray_{Banners{}};
  rx::DisposablePtr bannerSubscription_;
  std::uint64_t generation_ = 0;
  PhotoRows photoRows_;
  std::optional<std::string> photosNextURLPath_;
  rx::Property<bool> hasLives_{false};
  rx::Property<bool> showInfiniteScrolling_{false};
  std::uint64_t photoGeneration_ = 0;
  std::unique_ptr<rx::Command<bool, KWLPhotoPage>> fetchPhotosCommand_;
  std::unique_ptr<rx::Command<bool, KWLLiveFeedPage>> fetchLivesCommand_;
  std::vector<foundation::Observer> observers_;
};
