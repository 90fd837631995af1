#pragma once
// The viewer's live screen for one broadcast at a time. Created with a broadcast or its
// identifier and the list it came from (loop type: 0 and 3 popular, 1 following, 2
// recent), it reads and joins the broadcast, plays its stream in the media player
// component (the address chosen by the CDN manager, a new address every fifth stall),
// batches the viewer's likes, follows the room's broadcast updates (offline wait, ended
// countdown), swipes to the neighbouring broadcasts of its list, and leaves with the
// playback statistics whenever a player stops.
//
// Setting `broadcast` is the one way to change broadcast: a new play URL runs the restart
// sequence (leave with statistics, stop, start the poller and the player, read, join).
//
// The view's layers, bottom to top: the neighbour's preview picture, the player's view,
// the hearts, the loading view, the room overlay's container (pinned to all edges; the
// room overlay mounts its view in it), the close button, the broadcast-wide banner's
// container, the watermark.
//
// Main queue only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/KWLTabBarNotifications.h"
#include "app/ui/KWLBaseViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/Geometry.h"

class KWLBroadcast;
class KWLUser;
class KWLChinaNetCenterManager;
class KWLLiveLooper;
class KWLMediaPlayerView;
class KWLPlayerLoadingView;
class KWLPlayerRoom;
class KWLPlayerStatistics;
class KWLThumbUpEmitterView;
namespace foundation {
class Timer;
}
namespace media {
class MediaPlayer;
}
namespace ui {
class AlertView;
class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
class TapGestureRecognizer;
class View;
}  // namespace ui

// Posted (no object) at the player's first close in a launch while the server's rating
// switch is on.
inline constexpr const char* KWLGoThumbUpUsNotification = "KWLGoThumbUpUsNotification";
// The user-defaults switch of the rating prompt (from the server's key-value settings).
inline constexpr const char* KWLThumbUpUsEnableKey = "KWLThumbUpUsEnableKey";

class KWLPlayerViewController : public KWLBaseViewController {
 public:
  using MediaPlayerFactory = std::function<std::shared_ptr<media::MediaPlayer>(const std::string& url)>;
  using BroadcastList = std::vector<std::shared_ptr<KWLBroadcast>>;

  // initWithBroadcast:loopType: — starts the poller, the address choice, the read and the
  // join at once. A loop type of 0 is kept as 3.
  KWLPlayerViewController(std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType);
  // initWithBroadcastID:loopType: — reads the broadcast first; a failed read shows its
  // error at the top and the screen waits with the placeholder.
  KWLPlayerViewController(std::int64_t broadcastID, unsigned long loopType);
  ~KWLPlayerViewController() override;

  // The player every screen creates (the FFmpeg player by default); tests install a
  // scripted one. The CDN manager that chooses addresses (the shared one by default).
  static void setMediaPlayerFactory(MediaPlayerFactory factory);
  static void setCDNManager(KWLChinaNetCenterManager* manager);

  const std::shared_ptr<KWLBroadcast>& broadcast() const { return broadcast_; }
  void setBroadcast(std::shared_ptr<KWLBroadcast> broadcast);
  // The broadcast's identifier (the one asked for when the broadcast is not read yet).
  std::optional<std::int64_t> broadcastID() const;
  unsigned long loopType() const { return loopType_; }

  // Leaving: the rating prompt at most once per installation, then dismissAnimated.
  void dismiss();
  void close() { dismiss(); }
  // Leaving without the prompt: the tab bar dismisses the player; the player stops when
  // the dismissal ends.
  void dismissAnimated(bool animated);

  // The room overlay slides out to the right and back (0.5 s, or at once).
  void hideContainerViewAnimation(bool animated);
  void showContainerViewAnimation(bool animated);

  void readBroadcast();
  void joinBroadcast();
  // The room poller's start and stop; the room overlay's owner fills them in.
  void startBroadcastActivites();
  void stopBroadcastActivities();
  std::function<void(std::int64_t broadcastID)> onStartBroadcastActivities;
  std::function<void()> onStopBroadcastActivities;
  // Each broadcast the screen takes (opening, reads, poll updates, swipes) and each joined
  // one, for the room overlay.
  std::function<void(const std::shared_ptr<KWLBroadcast>& broadcast)> onBroadcastChanged;
  // The week's top sponsors of each read of the current broadcast, for the room overlay.
  std::function<void(const std::vector<std::shared_ptr<KWLUser>>& weekTopSponsors)> onReadTopSponsors;

  // ---- playback ----
  void initPlayer();
  void initMediaPlayer(const std::string& url);
  void stopPlay();
  std::int64_t jamCount() const { return jamCount_; }
  void setJamCount(std::int64_t n);
  void showLoadingWithText(const std::string& text);
  void dismissLoading();
  // The broadcast has ended and the screen stays on it (no neighbour to switch to): the
  // player stops and leaves, and the loading view says so in place of "loading...".
  void showBroadcastEnded();
  bool broadcastEnded() const { return broadcastEnded_; }

  // ---- room events and likes ----
  // From the room's poller: a broadcast update (an update without a broadcast is ignored),
  // and another viewer's like.
  void broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  void broadcastActivitiesLike(std::int64_t colorNumber);
  void handleBroadcastIsOffline(const std::shared_ptr<KWLBroadcast>& broadcast);
  void handleBroadcastIsLive(const std::shared_ptr<KWLBroadcast>& broadcast);
  void addHeart();
  void addHeartWithColor(std::int64_t colorNumber, bool isCurrentUser);
  void setupHeartView();
  void checkHeartTapCountAndSend();

  // ---- swiping ----
  void setupLoopArrayWithObj(const std::optional<BroadcastList>& list);
  void gestureHandler(ui::PanGestureRecognizer& pan);
  void changeBroadcastFrame(bool next);
  void changeBroadcast(bool next);

  // ---- state, read by tests and the room overlay ----
  const std::optional<std::string>& flvPlayURL() const { return flvPlayURL_; }
  const std::optional<std::string>& flvPlayURLOrigin() const { return flvPlayURLOrigin_; }
  const std::shared_ptr<media::MediaPlayer>& mediaPlayerController() const { return mediaPlayerController_; }
  const std::shared_ptr<KWLPlayerStatistics>& playerStatistics() const { return playerStatistics_; }
  bool isPlaying() const { return playing_; }
  bool fullScreen() const { return fullScreen_; }
  bool operatingContainerView() const { return operatingContainerView_; }
  std::uint64_t tapCount() const { return tapCount_; }
  std::int64_t currentColorNo() const { return currentColorNo_; }
  void setCurrentColorNo(std::int64_t colorNo) { currentColorNo_ = colorNo; }
  std::int64_t heartsEmitted() const { return heartsEmitted_; }
  const std::optional<BroadcastList>& broadcastLoopArray() const { return broadcastLoopArray_; }
  std::int64_t currentBroadcastIndex() const { return currentBroadcastIndex_; }
  bool lastProceedNext() const { return lastProceedNext_; }
  const std::shared_ptr<ui::AlertView>& switchChannelAlert() const { return switchChannelAlert_; }
  const std::shared_ptr<KWLPlayerLoadingView>& loadingView();
  bool isLoadingShown() const;
  const std::shared_ptr<ui::View>& overlayContainerView() const { return overlayContainerView_; }
  const std::shared_ptr<KWLPlayerRoom>& room() const { return room_; }
  // The heart emitter: each heart drawn is a sprite rising from it.
  const std::shared_ptr<KWLThumbUpEmitterView>& heartView() const { return heartView_; }
  const std::shared_ptr<KWLMediaPlayerView>& playerView() const { return playerView_; }
  const std::shared_ptr<ui::ImageView>& previewImageView();
  const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<ui::View>& danmuBroadcastView() const { return danmuBroadcastView_; }
  const std::shared_ptr<ui::View>& waterMarkView() const { return waterMarkView_; }
  const std::shared_ptr<KWLLiveLooper>& liveLooper() const { return liveLooper_; }
  ui::Rect prevBroadcastFrame() const { return prevBroadcastFrame_; }
  ui::Rect nextBroadcastFrame() const { return nextBroadcastFrame_; }

  // The screen takes a new size (a rotation, a resized window): the neighbours' frames
  // follow it, the room overlay comes back, and the preview is hidden until the new layout
  // is done, then put back above the neighbour's side, below the player's view. Called by
  // the layout pass whenever the view's size changes.
  void viewWillTransitionToSize(ui::Size size);
  ui::Size currentScreenSize() const { return currentScreenSize_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return true; }

 private:
  std::shared_ptr<KWLPlayerViewController> self();
  void bindModel();
  void restartWithPlayURL(const std::string& url);
  // Joins again after the player moved on (a retry, another address): a broadcast the server
  // says has ended starts the ended countdown instead of closing the screen.
  void rejoinBroadcast();
  void installMovieNotificationObservers();
  void removeMovieNotificationObservers();
  void loadStateDidChange();
  void moviePlayFirstVideoFrameRender();
  void moviePlayBackStateDidChange();
  void moviePlayBackDidFinish(const foundation::Notification& note);
  void layoutWidgets();
  void endOfflineRun();
  // A broadcast update or re-read found the broadcast live and online: a running offline wait ends.
  void broadcasterIsBack();
  void endEndedRun(bool switchBroadcast);
  void endedTick(std::int64_t remaining);

  std::shared_ptr<KWLBroadcast> broadcast_;
  std::optional<std::int64_t> requestedID_;
  unsigned long loopType_ = 3;
  bool bound_ = false;
  std::shared_ptr<KWLBroadcast> lastBoundBroadcast_;
  std::optional<std::string> lastBoundPlayURL_;

  std::optional<std::string> flvPlayURL_;
  std::optional<std::string> flvPlayURLOrigin_;
  std::shared_ptr<media::MediaPlayer> mediaPlayerController_;
  std::shared_ptr<KWLMediaPlayerView> playerView_;
  std::shared_ptr<KWLPlayerStatistics> playerStatistics_;
  std::vector<foundation::Observer> movieObservers_;
  std::int64_t jamCount_ = 0;
  foundation::TimePoint startBufferingTime_{};
  foundation::TimePoint endBufferingTime_{};
  bool playing_ = false;
  // Each address choice has a number; only the latest choice's answer creates a player.
  std::uint64_t playerLookup_ = 0;
  std::shared_ptr<KWLPlayerLoadingView> loadingView_;
  bool broadcastEnded_ = false;
  // Tries a dropped stream's address again.
  std::shared_ptr<foundation::Timer> reconnectTimer_;

  std::shared_ptr<KWLThumbUpEmitterView> heartView_;
  std::shared_ptr<ui::TapGestureRecognizer> addHeartTap_;
  std::shared_ptr<foundation::Timer> addHeartTimer_;
  std::uint64_t tapCount_ = 0;
  std::int64_t currentColorNo_ = 0;
  std::int64_t heartsEmitted_ = 0;
  // The broadcast the pending taps were made on.
  std::optional<std::int64_t> likeBroadcastID_;

  std::shared_ptr<ui::View> danmuBroadcastView_;
  // Offline wait: re-reads every 2 s, ends after 10 s.
  bool offlineRunning_ = false;
  std::shared_ptr<foundation::Timer> offlineReadTimer_;
  std::shared_ptr<foundation::Timer> offlineTimeout_;
  rx::DisposablePtr offlineRead_;
  // Ended countdown: 5 to 1, then a switch.
  bool endedRunning_ = false;
  std::shared_ptr<foundation::Timer> endedTimer_;
  std::int64_t endedRemaining_ = 0;
  std::optional<std::int64_t> endedBroadcastID_;
  std::shared_ptr<ui::AlertView> switchChannelAlert_;

  std::shared_ptr<KWLLiveLooper> liveLooper_;
  std::optional<BroadcastList> broadcastLoopArray_;
  std::int64_t currentBroadcastIndex_ = 0;
  bool lastProceedNext_ = true;
  unsigned gestureType_ = 0;
  double currentY_ = 0;
  std::shared_ptr<ui::ImageView> previewImageView_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
  ui::Rect prevBroadcastFrame_;
  ui::Rect nextBroadcastFrame_;
  ui::Size currentScreenSize_;

  bool fullScreen_ = false;
  bool operatingContainerView_ = false;
  std::shared_ptr<ui::View> overlayContainerView_;
  std::shared_ptr<ui::Button> closeButton_;
  std::shared_ptr<ui::View> waterMarkView_;

  rx::DisposablePtr readRequest_;
  rx::DisposablePtr joinRequest_;
  // The room overlay and the activity poller.
  std::shared_ptr<KWLPlayerRoom> room_;
};
