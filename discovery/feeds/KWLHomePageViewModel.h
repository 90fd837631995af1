#pragma once
// The following feed's list: the live broadcasts of the users the signed-in user follows,
// "/api/v4/getFollowingBroadcasts" with the stored location (0, 0 when none) on every
// page. The list is empty, or a header entry (cellType 2), the broadcasts in the server's
// order (cellType 1 for one a followed user shared, else 0), and a footer entry (cellType
// 3). Stopped broadcasts leave it; a failed refresh keeps the shown list's next page; a
// reply that a newer refresh overtook is dropped. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/KWLNetworkingManager+Broadcast.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Command.h"
#include "platform/rx/Disposable.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"

class KWLLiveCardCellViewModel;
class KWLLiveFollowingBannerModel;

inline constexpr const char* KWLLiveNetworkErrorKey = "com.qtx.qtx.liveNetworkErrorKey";

// What the following feed tells its screen: the list changed, or a fetch ended (with its
// error when it failed).
struct KWLFollowReload {
  enum class Kind { unknown = 0, listChanged, fetched };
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
  void onReceiveRecentBroadcastStopNotification(const foundation::Value& ids);

  long numberOfSections() const { return static_cast<long>(rows_.size()); }
  long numberOfItemsInSection(long) const { return 1; }
  // The entry of `section`; null outside the list.
  std::shared_ptr<KWLLiveCardCellViewModel> cellViewModelAtSection(long section) const;
  const std::vector<std::shared_ptr<KWLLiveCardCellViewModel>>& liveCellViewModelArray() const { return rows_; }
  const std::optional<std::string>& livesNextURLPath() const { return nextURLPath_; }
  bool fetchLivesFinished() const { return fetchLivesFinished_; }
  bool loadFinish() const { return loadFinish_.get(); }
  rx::Signal<bool> loadFinishSignal() const { return loadFinish_.signal(); }
  rx::Signal<KWLFollowReload> reloadSubject() const { return reload_.signal(); }
  using Banners = std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>>;
  // The following feed's banners as the banner model last sent them (empty: none shown).
  const Banners& bannerInfoArray() const { return bannerInfoArray_.get(); }
  void setBannerInfoArray(Banners banners) { bannerInfoArray_.set(std::move(banners)); }
  rx::Signal<Banners> bannerInfoArraySignal() const { return bannerInfoArray_.signal(); }

 private:
  KWLHomePageViewModel() = default;
  void apply(bool refresh, const KWLLiveFeedPage& page);
  void setNextURLPath(std::optional<std::string> path);

  std::vector<std::shared_ptr<KWLLiveCardCellViewModel>> rows_;
  std::optional<std::string> nextURLPath_;
  bool fetchLivesFinished_ = false;
  rx::Property<bool> loadFinish_{false};
  rx::Subject<KWLFollowReload> reload_{"com.qtx.qtx.followReloadSubject"};
  rx::Property<Banners> bannerInfoArray_{Banners{}};
  rx::DisposablePtr bannerSubscription_;
  std::uint64_t generation_ = 0;
  std::unique_ptr<rx::Command<bool, KWLLiveFeedPage>> fetchLivesCommand_;
  std::vector<foundation::Observer> observers_;
};
