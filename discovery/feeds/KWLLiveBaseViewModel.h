#pragma once
// The list behind the hot and recent feeds: pages of broadcasts fetched by three commands
// (plain, popular, recommended), each run with a refresh flag (true: the first page
// replaces the list; false: the next page, from the stored next URL, is appended). A
// broadcast is listed once per listing (the popular and recommended commands share their
// record), a label row and a "back to the hot list" row are put where the feed asks, and
// broadcasts the heartbeat or the player report as stopped are dropped. Every outcome
// reaches the screen as one value on reloadSubject, and loadFinish sends a value at the end
// of every fetch, so a load-more footer never keeps spinning.
//
// Paging state is kept safe against failures and races: a failed refresh puts back the
// paging state of the list still shown (so a load-more continues that list instead of
// appending its first page again), and a reply that a newer refresh overtook is dropped.
//
// Abstract: the hot and recent view models fill in the requests and rows. Create them with
// their create() functions. Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/feeds/KWLLiveReload.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/rx/Command.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"

class KWLBroadcast;
class KWLLiveFeedRowViewModel;
class KWLLiveFollowingBannerModel;
class KWLTag;
class KWLUser;

// One page as the feed requests give it.
struct KWLLivePage {
  std::string nextURL;  // meta.next_url, or KWLNetworkNextURLServerEmpty after the last page
  KWLBroadcastList broadcasts;
  std::vector<std::shared_ptr<KWLUser>> users;
  std::vector<std::shared_ptr<KWLTag>> tags;
  std::optional<std::string> tip;  // data.tips of a recommended page, when it is a text

  static KWLLivePage from(const KWLLiveFeedPage& page);
  static KWLLivePage from(const KWLRecommendedFeedPage& page);
};

// The end-of-list failure of the live feeds (code 4001).
inline constexpr const char* KWLLiveNetworkErrorDomain = "com.qtx.qtx.liveNetwork";
inline constexpr const char* KWLNetworkErrorKey = "com.qtx.qtx.networkErrorKey";
inline constexpr int KWLNoMoreDataCode = 4001;

class KWLLiveBaseViewModel : public rx::ViewModel, public std::enable_shared_from_this<KWLLiveBaseViewModel> {
 public:
  using Rows = std::vector<std::shared_ptr<KWLLiveFeedRowViewModel>>;
  using RowList = std::shared_ptr<const Rows>;  // null until the first page

  ~KWLLiveBaseViewModel() override;

  void fetchLivesRefresh(bool refresh);
  void fetchLivesPopularRefresh(bool refresh);
  void fetchLivesRecommendRefresh(bool refresh);

  long numberOfLives() const;
  // The row at `index`; null outside the list.
  std::shared_ptr<KWLLiveFeedRowViewModel> liveCellViewModelAtIndex(long index) const;
  const RowList& liveCellViewModelArray() const { return rows_.get(); }
  void clearDatasource() { rows_.set(nullptr); }

  // Drops every row of the listed broadcast identifiers (a list of numbers); one reload
  // when any went. Anything else, or nothing listed, changes nothing.
  void onReceiveRecentBroadcastStopNotification(const foundation::Value& ids);

  rx::Signal<KWLLiveReload> reloadSubject() const { return reload_.signal(); }
  bool loadFinish() const { return loadFinish_.get(); }
  // The current value, then one after every fetch (true while the list has ended).
  rx::Signal<bool> loadFinishSignal() const { return loadFinish_.signal(); }
  rx::Signal<RowList> livesSignal() const { return rows_.signal(); }
  // True while the list is empty.
  rx::Signal<bool> showBlankViewSignal() const;
  rx::Signal<bool> showInfiniteScrollingSignal() const;
  const std::optional<std::string>& nextURLPath() const { return nextURLPath_; }
  const std::vector<std::shared_ptr<KWLUser>>& recentUserArray() const { return userArray_; }
  using Banners = std::vector<std::shared_ptr<KWLLiveFollowingBannerModel>>;
  const Banners& bannerArray() const { return bannerInfoArray_; }
  void setBannerInfoArray(Banners banners) { bannerInfoArray_ = std::move(banners); }

 protected:
  enum class Fetch { unknown = 0, plain, popular, recommended };

  KWLLiveBaseViewModel();
  // Wires the notifications and the first load on activation; called by create().
  void kwl_liveViewModelInit();

  // The page requests; a feed without the popular and recommended lists returns nullopt.
  virtual rx::Signal<KWLLivePage> fetchLivesSignalRefresh(bool refresh) = 0;
  virtual std::optional<rx::Signal<KWLLivePage>> fetchLivesPopularSignalRefresh(bool) { return std::nullopt; }
  virtual std::optional<rx::Signal<KWLLivePage>> fetchLivesRecommendSignalRefresh(bool) { return std::nullopt; }
  virtual std::shared_ptr<KWLLiveFeedRowViewModel> liveCellViewModelWithLive(std::shared_ptr<KWLBroadcast> live) = 0;
  // The label row; null where the feed has none.
  virtual std::shared_ptr<KWLLiveFeedRowViewModel> labelCellViewModelWithArray(
      const std::vector<std::shared_ptr<KWLTag>>&) {
    return nullptr;
  }
  // Whether plain pages carry the label row (the main and Marvesk variants).
  virtual bool plainPagesShowLabels() const { return false; }

 private:
  // What a refresh resets, kept to be put back when the refresh fails.
  struct Paging {
    std::optional<std::string> nextURLPath;
    std::vector<std::int64_t> ids;
    bool labelsHandled = false;
  };
  using FetchCommand = rx::Command<bool, KWLLivePage>;

  FetchCommand& command(Fetch kind);
  void run(Fetch kind, bool refresh);
  rx::Signal<KWLLivePage> start(Fetch kind, bool refresh);
  void apply(Fetch kind, bool refresh, const KWLLivePage& page);
  void fail(Fetch kind, bool refresh, const rx::Error& error);
  std::vector<std::int64_t>& idsOf(Fetch kind) { return kind == Fetch::plain ? liveIDArray_ : liveRecommendIDArray_; }
  bool& labelsHandledOf(Fetch kind) { return kind == Fetch::plain ? isLoadTags_ : isLoadRecommendTags_; }
  void setNextURLPath(std::optional<std::string> path);

  rx::Property<RowList> rows_{nullptr};
  rx::Property<bool> loadFinish_{false};
  rx::Subject<KWLLiveReload> reload_{"com.qtx.qtx.liveReloadSubject"};
  std::optional<std::string> nextURLPath_;
  std::vector<std::shared_ptr<KWLUser>> userArray_;
  Banners bannerInfoArray_;
  std::vector<std::int64_t> liveIDArray_;
  std::vector<std::int64_t> liveRecommendIDArray_;
  bool isLoadTags_ = false;
  bool isLoadRecommendTags_ = false;
  // Bumped by every refresh; a reply started under an older value is dropped.
  std::uint64_t generation_ = 0;
  // Per command: the paging state before its running refresh.
  std::optional<Paging> savedPaging_[4];
  std::unique_ptr<FetchCommand> fetchLivesCommand_;
  std::unique_ptr<FetchCommand> fetchLivesPopularCommand_;
  std::unique_ptr<FetchCommand> fetchLivesRecommendCommand_;
  std::vector<foundation::Observer> observers_;
};
