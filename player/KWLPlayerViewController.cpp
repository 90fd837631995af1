/*
 * Plays one live broadcast at a time and lets the viewer swipe through a loop of others. A
 * broadcast with a new stream address, given to setBroadcast, goes to restartWithPlayURL, which
 * closes the old session before it starts the poller, the player and the read and join requests.
 * Player notifications and room updates feed a stall count, an offline wait and an ended
 * countdown, which decide between trying again, changing address and moving on. Answers reach the
 * screen through weak pointers, and several check the broadcast or player again, since either may
 * have changed meanwhile.
 */
#include "player/KWLPlayerViewController.h"

#include <cstdint>
#include <random>

#include "app/core/KWLPreferences.h"
#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/FFmpegMediaPlayer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TopBarMessage.h"
#include "player/KWLLiveLooper.h"
#include "player/KWLMediaPlayerView.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerLoadingView.h"
#include "player/KWLPlayerRoom.h"
#include "player/KWLPlayerStatistics.h"
#include "room/KWLPlayerInputBar.h"
#include "room/KWLThumbUpEmitterView.h"

namespace {

// Built at first use and returned by reference, so setMediaPlayerFactory can assign into it;
// players that already exist are not touched by a change.
KWLPlayerViewController::MediaPlayerFactory& mediaPlayerFactory() {
  static KWLPlayerViewController::MediaPlayerFactory factory = [](const std::string& url) {
    return std::shared_ptr<media::MediaPlayer>(std::make_shared<media::FFmpegMediaPlayer>(url));
  };
  return factory;
}

// Returns a reference to the pointer itself so that setCDNManager can set it. The pointer does not
// own the manager, which must outlive its use here; null brings the shared instance back.
KWLChinaNetCenterManager*& cdnManagerOverride() {
  static KWLChinaNetCenterManager* manager = nullptr;
  return manager;
}

KWLChinaNetCenterManager& cdnManager() {
  return cdnManagerOverride() ? *cdnManagerOverride() : KWLChinaNetCenterManager::sharedInstance();
}

constexpr double kCloseSize = 38;
constexpr double kSlideSeconds = 0.5;
constexpr double kSwipeSeconds = 0.25;
// How far, in points, the view must have been dragged up or down at release for the swipe to
// change the broadcast.
constexpr double kSwipeDistance = 60;
constexpr double kSideDistance = 50;
constexpr double kVerticalVelocity = 200;
constexpr double kBannerHeight = 68;
constexpr double kOfflineReadSeconds = 2;
// Together with the line above: an offline wait reads at once, then every 2 s, and gives up after
// 10 s.
constexpr double kOfflineWaitSeconds = 10;
constexpr std::int64_t kEndedCount = 5;
// Stalls 5, 10, 15 and so on each move to another address; see setJamCount.
constexpr std::int64_t kStallsPerSwitch = 5;
constexpr double kReconnectSeconds = 2;

// A container that takes only the touches of what it holds.
class PassThroughView : public ui::View {
 public:
  using ui::View::View;
  // A hit on the container itself becomes null, so the search goes on to the views below it; a hit
  // on a child is returned unchanged.
  ui::View* hitTest(ui::Point point) override {
    ui::View* hit = ui::View::hitTest(point);
    return hit == this ? nullptr : hit;
  }
};

// None stands for a missing broadcast as well as one without an identifier, so callers need a
// single test.
std::optional<std::int64_t> idOf(const std::shared_ptr<KWLBroadcast>& b) {
  return b ? b->broadcastID() : std::nullopt;
}

}  // namespace

void KWLPlayerViewController::setMediaPlayerFactory(MediaPlayerFactory factory) {
  mediaPlayerFactory() = std::move(factory);
}

void KWLPlayerViewController::setCDNManager(KWLChinaNetCenterManager* manager) { cdnManagerOverride() = manager; }

KWLPlayerViewController::KWLPlayerViewController(std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType)
    : broadcast_(std::move(broadcast)), loopType_(loopType == 0 ? 3 : loopType) {}

// With only an identifier nothing can play yet: viewDidLoad reads the broadcast, and the answer
// starts it through setBroadcast.
KWLPlayerViewController::KWLPlayerViewController(std::int64_t broadcastID, unsigned long loopType)
    : requestedID_(broadcastID), loopType_(loopType == 0 ? 3 : loopType) {}

// stopPlay comes first and sends the statistics of a player still running. Nothing called from
// here may use self(), because shared_from_this cannot give a pointer during destruction.
KWLPlayerViewController::~KWLPlayerViewController() {
  stopPlay();
  stopBroadcastActivities();
  if (addHeartTimer_) addHeartTimer_->invalidate();
  if (offlineReadTimer_) offlineReadTimer_->invalidate();
  if (offlineTimeout_) offlineTimeout_->invalidate();
  if (endedTimer_) endedTimer_->invalidate();
  if (reconnectTimer_) reconnectTimer_->invalidate();
  for (auto* d : {&readRequest_, &joinRequest_, &offlineRead_}) {
    if (*d) (*d)->dispose();
  }
}

std::shared_ptr<KWLPlayerViewController> KWLPlayerViewController::self() {
  return std::static_pointer_cast<KWLPlayerViewController>(shared_from_this());
}

// The requested identifier answers until the broadcast itself has been read, which lets
// setupLoopArrayWithObj find the place in the list early.
std::optional<std::int64_t> KWLPlayerViewController::broadcastID() const {
  if (broadcast_ && broadcast_->broadcastID()) return broadcast_->broadcastID();
  return requestedID_;
}

// ---- creation and binding ----

void KWLPlayerViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  auto& v = *view();
  v.setBackgroundColor(ui::Color::blackColor());
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);

  waterMarkView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 70, 20});
  auto mark = std::make_shared<ui::Label>(ui::Rect{0, 0, 75, 20});
  mark->setText(KWLLocalizedString("player_vc_water_mark"));
  mark->setFont(ui::Font::systemFont(18));
  mark->setTextAlignment(ui::TextAlignment::Right);
  mark->setTextColor(ui::Color::rgba(1, 1, 1, 0.5));
  mark->setShadowColor(ui::Color::rgba(0, 0, 0, 0.5));
  mark->setShadowOffset({1, 1});
  waterMarkView_->addSubview(mark);
  waterMarkView_->setUserInteractionEnabled(false);
  v.addSubview(waterMarkView_);
  jamCount_ = 0;

  const ui::Rect screen = ui::Screen::main().bounds();
  currentScreenSize_ = screen.size;
  v.setUserInteractionEnabled(true);
  operatingContainerView_ = false;
  prevBroadcastFrame_ = {0, -screen.height(), screen.width(), screen.height()};
  nextBroadcastFrame_ = {0, screen.height(), screen.width(), screen.height()};
  currentBroadcastIndex_ = 0;
  v.addSubview(previewImageView());

  std::random_device random;
  // A color from 0 to 239, chosen once per screen and used for all of this viewer's hearts.
  currentColorNo_ = std::int64_t(std::uint32_t(random()) % 240);
  tapCount_ = 0;
  // Before any swipe, an ended broadcast therefore moves on to the next entry, not the previous
  // one.
  lastProceedNext_ = true;

  std::weak_ptr<KWLPlayerViewController> weak = self();
  pan_ = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    if (auto s = weak.lock()) s->gestureHandler(static_cast<ui::PanGestureRecognizer&>(g));
  });
  v.addGestureRecognizer(pan_);

  liveLooper_ = KWLLiveLooper::looper();
  // The list loads apart from the broadcast and may come before or after it. Until it is there,
  // changeBroadcast has nowhere to go and returns.
  liveLooper_->broadcastsWithLoopType(loopType_, [weak](const KWLLiveLooper::Broadcasts& list) {
    if (auto s = weak.lock()) s->setupLoopArrayWithObj(list);
  });

  // The room overlay's place: the overlay mounts its view here.
  overlayContainerView_ = std::make_shared<ui::View>(v.bounds());
  overlayContainerView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  overlayContainerView_->setAccessibilityIdentifier("roomOverlay");
  v.addSubview(overlayContainerView_);

  // In a view 320 wide the button starts at 320 - 6 - 38 = 276, which leaves 6 on its right; the
  // flexible left margin keeps that gap when the width changes.
  closeButton_ = std::make_shared<ui::Button>(ui::Rect{v.bounds().width() - 6 - kCloseSize, 26, kCloseSize, kCloseSize});
  closeButton_->setImage(ui::Image::named("live_btn_close"));
  closeButton_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
  closeButton_->addTarget(weak, ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto s = weak.lock()) s->dismiss();
  });
  v.addSubview(closeButton_);

  // The banner's place takes the banner's touches (its close button, the names) and lets
  // every other touch through to the close button and the room below it.
  danmuBroadcastView_ = std::make_shared<PassThroughView>(ui::Rect{0, 0, v.bounds().width(), kBannerHeight});
  danmuBroadcastView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  v.addSubview(danmuBroadcastView_);

  // Attached after both containers exist, since the room mounts its views in them, and before
  // bindModel, whose first broadcast already goes through the hooks that attach installs.
  room_ = KWLPlayerRoom::attach(*this);

  // The binding starts what the broadcast needs (set already, or when the read answers).
  bindModel();
  if (!broadcast_ && requestedID_) {
    readRequest_ = KWLNetworkingManagerBroadcast::readBroadcastByID(requestedID_)
                       .subscribe(
                           [weak](const KWLBroadcastTuple& reply) {
                             if (auto s = weak.lock(); s && std::get<0>(reply)) s->setBroadcast(std::get<0>(reply));
                           },
                           [weak](const rx::Error& error) {
                             auto s = weak.lock();
                             if (!s || !s->isViewLoaded()) return;
                             ui::TopBarMessageOptions options;
                             options.offsetY = 20;
                             ui::TopBarMessage::show(*s->view(), KWLNetworkingManager::errorMessage(error), options);
                           });
  }
}

// Until bound_ is set, setBroadcast just stores its argument. Passing the stored broadcast in
// again here starts what an earlier call could not, and with no broadcast yet it does nothing.
void KWLPlayerViewController::bindModel() {
  bound_ = true;
  setBroadcast(broadcast_);
}

void KWLPlayerViewController::setBroadcast(std::shared_ptr<KWLBroadcast> broadcast) {
  broadcast_ = std::move(broadcast);
  if (!bound_ || !broadcast_) return;
  // Objects are compared by pointer, apart from the address check below. A poll that brings a new
  // object for the same stream thus refreshes the room without interrupting the picture.
  if (broadcast_ != lastBoundBroadcast_) {
    lastBoundBroadcast_ = broadcast_;
    if (onBroadcastChanged) onBroadcastChanged(broadcast_);
  }
  const auto url = broadcast_->flvPlayURL();
  // A broadcast without an address leaves the current stream running. The restart itself reads the
  // broadcast and comes back here with the answer; as long as the address is the same, this test
  // ends that circle, which is why the address is stored before the restart.
  if (!url || url->empty() || url == lastBoundPlayURL_) return;
  lastBoundPlayURL_ = url;
  // Another stream: whatever the last one ended in, this one starts afresh.
  broadcastEnded_ = false;
  restartWithPlayURL(*url);
}

// The order matters. Waiting likes and the old player's statistics are sent first, then the new
// addresses and identifier are stored, and only then do the poller, the player and the requests
// start.
void KWLPlayerViewController::restartWithPlayURL(const std::string& url) {
  // A vote of the last stream does not stay open over the next one.
  if (room_ && room_->overlay()) room_->overlay()->hideVote();
  // Likes tapped on the previous broadcast go to it, not to the next one.
  checkHeartTapCountAndSend();
  stopBroadcastActivities();
  stopPlay();
  flvPlayURLOrigin_ = url;
  flvPlayURL_ = url;
  // Kept apart from broadcast_, which setBroadcast has already replaced by the time a restart
  // sends the last likes of the old stream.
  likeBroadcastID_ = idOf(broadcast_);
  startBroadcastActivites();
  initPlayer();
  readBroadcast();
  joinBroadcast();
  // Stalls of the last stream do not count toward an address change of this one; 0 is below the
  // first switch at 5, so the call just resets the count.
  setJamCount(0);
}

void KWLPlayerViewController::startBroadcastActivites() {
  if (auto id = idOf(broadcast_); id && onStartBroadcastActivities) onStartBroadcastActivities(*id);
}

void KWLPlayerViewController::stopBroadcastActivities() {
  if (onStopBroadcastActivities) onStopBroadcastActivities();
}

void KWLPlayerViewController::readBroadcast() {
  const auto id = idOf(broadcast_);
  if (!id) return;
  std::weak_ptr<KWLPlayerViewController> weak = self();
  readRequest_ = KWLNetworkingManagerBroadcast::readBroadcastByID(id).subscribe([weak](const KWLBroadcastTuple& reply) {
    auto s = weak.lock();
    const auto& read = std::get<0>(reply);
    // A reply for a broadcast the viewer has swiped away from is dropped.
    if (!s || !read || !read->broadcastID() || read->broadcastID() != idOf(s->broadcast_)) return;
    // The broadcast is set before its sponsors are passed on, so the room has the broadcast they
    // belong to when they arrive.
    s->setBroadcast(read);
    if (s->onReadTopSponsors) s->onReadTopSponsors(std::get<2>(reply));
  });
}

void KWLPlayerViewController::joinBroadcast() {
  const auto id = idOf(broadcast_);
  if (!id) return;
  std::weak_ptr<KWLPlayerViewController> weak = self();
  joinRequest_ = KWLNetworkingManagerBroadcast::joinBroadcastByID(*id).subscribe(
      [weak](bool) {
        // Joined: the room shows the broadcast again (its viewers now count this one).
        auto s = weak.lock();
        if (s && s->broadcast_ && s->onBroadcastChanged) s->onBroadcastChanged(s->broadcast_);
      },
      [weak](const rx::Error& error) {
        auto s = weak.lock();
        if (!s || !s->isViewLoaded()) return;
        ui::TopBarMessageOptions options;
        options.offsetY = 20;
        ui::TopBarMessage::show(*s->view(), KWLNetworkingManager::errorMessage(error), options);
        // On this first join a 400 closes the screen. rejoinBroadcast takes the same status as the
        // end of a broadcast the viewer was already watching, and starts the countdown.
        if (KWLNetworkingManager::statusCodeForError(error) == 400) s->dismissAnimated(true);
      });
}

// Replacing a player sends its leave record although the viewer stays, so the server must be told
// again that they are watching. Unlike joinBroadcast, a failure here shows no message.
void KWLPlayerViewController::rejoinBroadcast() {
  const auto id = idOf(broadcast_);
  if (!id) return;
  std::weak_ptr<KWLPlayerViewController> weak = self();
  joinRequest_ = KWLNetworkingManagerBroadcast::joinBroadcastByID(*id).subscribe(
      [weak](bool) {
        auto s = weak.lock();
        if (s && s->broadcast_ && s->onBroadcastChanged) s->onBroadcastChanged(s->broadcast_);
      },
      [weak, id](const rx::Error& error) {
        auto s = weak.lock();
        // The identifier from the time of the request is compared, so a late failure cannot end a
        // broadcast the viewer has since moved to.
        if (!s || idOf(s->broadcast_) != id || KWLNetworkingManager::statusCodeForError(error) != 400) return;
        // The stream went away because the broadcast ended: say so, as a poll would.
        s->handleBroadcastIsLive(s->broadcast_);
      });
}

// ---- leaving ----

void KWLPlayerViewController::dismiss() {
  auto& preferences = KWLPreferences::sharedInstance();
  // The preference is set together with the post, so a later closing finds it true and posts
  // nothing: here true means that the notification has already gone out.
  if (foundation::UserDefaults::standard().boolean(KWLThumbUpUsEnableKey) && !preferences.broadcastFirstShow()) {
    preferences.setBroadcastFirstShow(true);
    foundation::NotificationCenter::defaultCenter().post(KWLGoThumbUpUsNotification);
  }
  dismissAnimated(true);
}

// Polling stops at once, but the player runs on until dismissAllVideoPlayers calls back. If the
// screen is released before that, its destructor stops the player. The parameter has no effect.
void KWLPlayerViewController::dismissAnimated(bool) {
  if (room_ && room_->overlay()) room_->overlay()->deactiveInputBarIfNeeded();
  stopBroadcastActivities();
  std::weak_ptr<KWLPlayerViewController> weak = self();
  KWLShellHooks::dismissAllVideoPlayers([weak] {
    if (auto s = weak.lock()) s->stopPlay();
  });
}

void KWLPlayerViewController::viewDidAppear(bool animated) {
  KWLBaseViewController::viewDidAppear(animated);
  ui::Application::shared().setIdleTimerDisabled(true);
}

void KWLPlayerViewController::viewDidDisappear(bool animated) {
  KWLBaseViewController::viewDidDisappear(animated);
  // Once the viewer has left, the device may sleep again.
  ui::Application::shared().setIdleTimerDisabled(false);
}

ui::InterfaceOrientationMask KWLPlayerViewController::supportedInterfaceOrientations() const {
  return ui::InterfaceOrientations::AllButUpsideDown;
}

void KWLPlayerViewController::viewDidLayoutSubviews() {
  KWLBaseViewController::viewDidLayoutSubviews();
  const ui::Size size = view()->bounds().size;
  // Without the comparison, every layout pass would bring a hidden overlay back and move the
  // preview. Empty sizes are passed over because the swipe frames are built from the size.
  if (size.width > 0 && size.height > 0 && !(size == currentScreenSize_)) viewWillTransitionToSize(size);
  layoutWidgets();
}

// Rebuilds what depends on the screen's size. For 812 x 375 the two waiting frames lie at y = -375
// and y = 375, one view height above and below.
void KWLPlayerViewController::viewWillTransitionToSize(ui::Size size) {
  currentScreenSize_ = size;
  prevBroadcastFrame_ = {0, -size.height, size.width, size.height};
  nextBroadcastFrame_ = {0, size.height, size.width, size.height};
  // A hidden overlay was moved aside by the old width, so it is brought back at once and not left
  // at a distance that no longer fits.
  showContainerViewAnimation(false);
  previewImageView()->setAlpha(0);
  // After the transition: the preview waits on the previous broadcast's side, directly
  // below the player's view.
  std::weak_ptr<KWLPlayerViewController> weak = self();
  // Waits for a later turn of the main queue, so the subviews are not reordered inside the layout
  // pass that calls this. The preview stays transparent until then.
  foundation::mainQueue().async([weak] {
    auto s = weak.lock();
    if (!s || !s->isViewLoaded()) return;
    auto& v = *s->view();
    auto preview = s->previewImageView();
    preview->removeFromSuperview();
    preview->setFrame(s->prevBroadcastFrame_);
    if (s->playerView_ && s->playerView_->superview() == &v) {
      v.insertSubviewBelow(preview, s->playerView_.get());
    } else {
      v.insertSubview(preview, 0);
    }
    preview->setAlpha(1);
  });
}

void KWLPlayerViewController::layoutWidgets() {
  if (!isViewLoaded()) return;
  auto& v = *view();
  // The mark is 70 wide and ends 54 from the right edge. The close button begins 44 from that
  // edge, so 10 points stay free between them.
  waterMarkView_->setFrame({v.bounds().width() - 124, 36, 70, 20});
  v.bringSubviewToFront(waterMarkView_.get());
}

// ---- overlay slide ----

void KWLPlayerViewController::hideContainerViewAnimation(bool animated) {
  // fullScreen_ means that the overlay is out of sight. It changes only when the slide is done, so
  // operatingContainerView_ is raised for that half second and gestureHandler ignores sideways
  // pans meanwhile.
  if (fullScreen_ || !overlayContainerView_) return;
  operatingContainerView_ = true;
  std::weak_ptr<KWLPlayerViewController> weak = self();
  const double width = ui::Screen::main().bounds().width();
  auto done = [weak](bool) {
    if (auto s = weak.lock()) {
      s->operatingContainerView_ = false;
      s->fullScreen_ = true;
    }
  };
  if (!animated) {
    overlayContainerView_->setTransform(ui::AffineTransform::translation(width, 0));
    done(true);
    return;
  }
  auto overlay = overlayContainerView_;
  ui::View::animate(kSlideSeconds, [overlay, width] { overlay->setTransform(ui::AffineTransform::translation(width, 0)); },
                    done);
}

void KWLPlayerViewController::showContainerViewAnimation(bool animated) {
  // Returns unless the overlay is hidden, so a size change or a swipe can call this without
  // looking at the state first.
  if (!fullScreen_ || !overlayContainerView_) return;
  std::weak_ptr<KWLPlayerViewController> weak = self();
  auto done = [weak](bool) {
    if (auto s = weak.lock()) {
      s->operatingContainerView_ = false;
      s->fullScreen_ = false;
    }
  };
  if (!animated) {
    overlayContainerView_->setTransform(ui::AffineTransform::identity());
    done(true);
    return;
  }
  auto overlay = overlayContainerView_;
  ui::View::animate(kSlideSeconds, [overlay] { overlay->setTransform(ui::AffineTransform::identity()); }, done);
}

// ---- playback ----

void KWLPlayerViewController::initPlayer() {
  if (!flvPlayURL_ || flvPlayURL_->empty()) return;
  media::MediaPlayer::setLogReport(false);
  media::MediaPlayer::setLogLevel(4);
  const auto id = idOf(broadcast_);
  // Numbers the choices so that only the latest one counts. If a second call raises the number
  // from 3 to 4 before the first answer arrives, the answer holding 3 is dropped and the one
  // holding 4 makes the player.
  const std::uint64_t lookup = ++playerLookup_;
  std::weak_ptr<KWLPlayerViewController> weak = self();
  cdnManager().selectBestPlayURL(
      *flvPlayURL_, id ? foundation::Value(*id) : foundation::Value(nullptr),
      [weak, lookup](const foundation::Value& token, const std::string& url) {
        auto s = weak.lock();
        if (!s) return;
        // An answer for another broadcast, or overtaken by a later choice, plays nothing.
        const auto current = idOf(s->broadcast_);
        // The token is the identifier that went in with the request. A broadcast without one sends
        // null, which is turned away here.
        if (!token.is_number_integer() || !current || token.get<std::int64_t>() != *current) return;
        if (lookup != s->playerLookup_) return;
        s->initMediaPlayer(url);
      });
}

void KWLPlayerViewController::initMediaPlayer(const std::string& url) {
  // One player at a time: a player still running leaves (with its statistics) first.
  stopPlay();
  // Made before the player, so the opening time includes the time the player needs to be created.
  playerStatistics_ = KWLPlayerStatistics::statisticsWithUrl(url);
  // The wait for the first data counts as buffering time: the first playthrough state adds the
  // span from here, without adding to the number of stalls.
  startBufferingTime_ = foundation::Clock::current().now();
  endBufferingTime_ = startBufferingTime_;
  mediaPlayerController_ = mediaPlayerFactory()(url);
  if (!mediaPlayerController_) return;
  playerStatistics_->setMediaPlayerController(mediaPlayerController_);
  playerStatistics_->setBroadcast(broadcast_);
  mediaPlayerController_->setPauseInBackground(false);
  mediaPlayerController_->setShouldAutoplay(true);

  loadViewIfNeeded();
  auto& v = *view();
  playerView_ = std::make_shared<KWLMediaPlayerView>(mediaPlayerController_);
  playerView_->setFrame(v.bounds());
  playerView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  // Puts the picture above the preview but below the overlay and the buttons, which come later
  // among the same subviews.
  if (previewImageView_ && previewImageView_->superview() == &v) {
    v.insertSubviewAbove(playerView_, previewImageView_.get());
  } else {
    v.insertSubview(playerView_, 0);
  }
  // The view was given the player, so a strong pointer back to the view in the player's handler
  // could keep both alive after stopPlay.
  std::weak_ptr<KWLMediaPlayerView> weakView = playerView_;
  mediaPlayerController_->setVideoFrameHandler([weakView] {
    if (auto pv = weakView.lock()) pv->refresh();
  });
  mediaPlayerController_->setScalingMode(media::MediaScalingMode::AspectFit);
  // The observers are in place before the player prepares, so early notifications are not missed.
  // The heart view comes last because it is placed directly above playerView_.
  installMovieNotificationObservers();
  mediaPlayerController_->prepareToPlay();
  setupHeartView();
}

void KWLPlayerViewController::stopPlay() {
  if (!mediaPlayerController_) return;
  // Nothing plays until the next player's first picture: taps are not likes meanwhile.
  playing_ = false;
  // Sent before the shutdown and while the player is still held, because the body reads the number
  // of received bytes from it.
  if (playerStatistics_) playerStatistics_->sendPlayerStatistics();
  if (playerView_) playerView_->removeFromSuperview();
  playerView_.reset();
  mediaPlayerController_->shutdown();
  mediaPlayerController_.reset();
  removeMovieNotificationObservers();
}

void KWLPlayerViewController::installMovieNotificationObservers() {
  // Without this, a second installation would run each handler twice. The new observers are bound
  // to the present player, so notes of an earlier one do not reach them.
  removeMovieNotificationObservers();
  auto& center = foundation::NotificationCenter::defaultCenter();
  const void* player = mediaPlayerController_.get();
  std::weak_ptr<KWLPlayerViewController> weak = self();
  movieObservers_.push_back(center.addObserver(media::MediaPlayerLoadStateDidChangeNotification, player,
                                               [weak](const foundation::Notification&) {
                                                 if (auto s = weak.lock()) s->loadStateDidChange();
                                               }));
  movieObservers_.push_back(center.addObserver(media::MediaPlayerFirstVideoFrameRenderedNotification, player,
                                               [weak](const foundation::Notification&) {
                                                 if (auto s = weak.lock()) s->moviePlayFirstVideoFrameRender();
                                               }));
  movieObservers_.push_back(center.addObserver(media::MediaPlayerPlaybackStateDidChangeNotification, player,
                                               [weak](const foundation::Notification&) {
                                                 if (auto s = weak.lock()) s->moviePlayBackStateDidChange();
                                               }));
  movieObservers_.push_back(center.addObserver(media::MediaPlayerPlaybackDidFinishNotification, player,
                                               [weak](const foundation::Notification& note) {
                                                 if (auto s = weak.lock()) s->moviePlayBackDidFinish(note);
                                               }));
  movieObservers_.push_back(center.addObserver(media::MediaPlayerIsPreparedToPlayDidChangeNotification, player,
                                               [](const foundation::Notification&) {}));
}

void KWLPlayerViewController::removeMovieNotificationObservers() { movieObservers_.clear(); }

void KWLPlayerViewController::loadStateDidChange() {
  if (!mediaPlayerController_) return;
  const unsigned state = mediaPlayerController_->loadState();
  // The state is a set of bits, and playthrough is tested first, so it wins when both are set. A
  // stall at 20.0 s followed by playthrough at 23.5 s adds 3.5 s of buffering.
  if (state & media::kMediaLoadStatePlaythroughOK) {
    dismissLoading();
    endBufferingTime_ = foundation::Clock::current().now();
    if (endBufferingTime_ > startBufferingTime_ && playerStatistics_) {
      playerStatistics_->addBufferTime(foundation::toSeconds(endBufferingTime_ - startBufferingTime_));
    }
  } else if (state & media::kMediaLoadStateStalled) {
    showLoadingWithText("loading...");
    if (playerStatistics_) playerStatistics_->buffering();
    startBufferingTime_ = foundation::Clock::current().now();
  }
}

void KWLPlayerViewController::moviePlayFirstVideoFrameRender() {
  // From here taps count as likes and sideways pans move the overlay. stopPlay, or a player that
  // reports Stopped, clears the flag again.
  playing_ = true;
  if (playerStatistics_) playerStatistics_->playing();
}

void KWLPlayerViewController::moviePlayBackDidFinish(const foundation::Notification& note) {
  // A live stream has no end of its own: the edge dropping the viewer or failing is a stall,
  // counted like one, so repeated drops move to another address. Only the room's broadcast
  // updates say that a broadcast has ended.
  const auto* reason = foundation::findPath(note.userInfo(), media::MediaPlayerPlaybackDidFinishReasonUserInfoKey);
  // A finish because the user left is not a stall: it is neither counted nor followed by another
  // try.
  if (reason && reason->is_number_integer() &&
      reason->get<int>() == static_cast<int>(media::MediaFinishReason::UserExited)) {
    return;
  }
  if (broadcastEnded_ || !mediaPlayerController_) return;
  // Remembered because showLoadingWithText below may reach a switch and take this player away; the
  // comparison further down tells whether it did.
  const auto finished = mediaPlayerController_;
  // Counted before showLoadingWithText, which may stop this player and send its record; a stall
  // added after that would be missing from it.
  if (playerStatistics_) playerStatistics_->buffering();
  startBufferingTime_ = foundation::Clock::current().now();
  // A stream the player refused (beyond what it plays: a picture too large, say) says so
  // over the loading, and keeps saying so while it is tried again.
  const bool refused = foundation::findPath(note.userInfo(), media::MediaPlayerPlaybackDidFinishRefusalUserInfoKey);
  showLoadingWithText(refused ? KWLLocalizedString("该直播的画面无法播放") : std::string("loading..."));
  // showLoadingWithText keeps the old text when the loading view is already up, so the refusal is
  // written once more here.
  if (refused && isLoadingShown()) loadingView()->showText(KWLLocalizedString("该直播的画面无法播放"));
  // Unless that stall moved to another address, the same address is tried again shortly;
  // a drop that repeats counts on to the next switch.
  if (mediaPlayerController_ != finished) return;
  // One retry waits at a time: another drop within the 2 s starts the wait again.
  if (reconnectTimer_) reconnectTimer_->invalidate();
  std::weak_ptr<KWLPlayerViewController> weak = self();
  reconnectTimer_ = foundation::afterSeconds(kReconnectSeconds, [weak, finished] {
    auto s = weak.lock();
    // The captured shared_ptr keeps the old player object alive until the timer has gone, so its
    // address cannot be reused and a newer player cannot be taken for it.
    if (!s || s->broadcastEnded_ || s->mediaPlayerController_ != finished) return;
    // The player made by this call replaces the old one, whose leave record goes out at that
    // point; the rejoin below puts the viewer back.
    s->initPlayer();
    s->rejoinBroadcast();
  });
}

void KWLPlayerViewController::moviePlayBackStateDidChange() {
  if (mediaPlayerController_ && mediaPlayerController_->playbackState() == media::MediaPlaybackState::Stopped) {
    playing_ = false;
  }
}

const std::shared_ptr<KWLPlayerLoadingView>& KWLPlayerViewController::loadingView() {
  if (!loadingView_) loadingView_ = std::make_shared<KWLPlayerLoadingView>();
  return loadingView_;
}

bool KWLPlayerViewController::isLoadingShown() const {
  return loadingView_ && loadingView_->superview() != nullptr;
}

void KWLPlayerViewController::showBroadcastEnded() {
  // Set before the player stops, so a late finish note or a waiting retry finds it and does not
  // start the stream again. setBroadcast clears it when another address comes.
  broadcastEnded_ = true;
  stopPlay();
  if (!isViewLoaded()) return;
  auto& v = *view();
  // Written before the check below, so a loading view that is already up changes its text too.
  loadingView()->showText(KWLLocalizedString("直播已结束"));
  if (isLoadingShown()) return;
  loadingView_->setFrame(v.bounds());
  loadingView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  v.insertSubviewBelow(loadingView_, overlayContainerView_.get());
}

void KWLPlayerViewController::showLoadingWithText(const std::string& text) {
  // Each call counts as a stall, even when the loading view is already showing, so repeated
  // trouble leads to an address change. The text, however, is set only when the view appears.
  setJamCount(jamCount_ + 1);
  if (isLoadingShown() || !isViewLoaded()) return;
  auto& v = *view();
  loadingView()->showText(text);
  loadingView_->setFrame(v.bounds());
  loadingView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  v.insertSubviewBelow(loadingView_, overlayContainerView_.get());
}

void KWLPlayerViewController::dismissLoading() {
  if (isLoadingShown()) loadingView_->removeFromSuperview();
}

void KWLPlayerViewController::setJamCount(std::int64_t n) {
  // 5 asks for choice 5 / 5 = 1 and 10 for choice 2, both worked out from the original address and
  // not from the one now playing; 7 changes nothing but the count. The test for 5 or more keeps a
  // reset to 0 from switching.
  if (n >= kStallsPerSwitch && n % kStallsPerSwitch == 0 && flvPlayURLOrigin_) {
    // Stopping the player leaves the broadcast with its statistics; the viewer watches on
    // from the next address, so the server is told they are back.
    stopPlay();
    flvPlayURL_ = cdnManager().generateBestPlayURLWithOriginPlayURL(*flvPlayURLOrigin_, n / kStallsPerSwitch);
    initPlayer();
    rejoinBroadcast();
  }
  jamCount_ = n;
}

// ---- room events and likes ----

void KWLPlayerViewController::broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  // A reply without a broadcast says nothing about this one.
  if (!broadcast) return;
  // The broadcast is stored first, which may restart the player, and its state is judged
  // afterwards.
  setBroadcast(broadcast);
  // A missing live flag counts as not live and starts the ended countdown; a missing offline flag
  // counts as online.
  if (broadcast->isLive().value_or(false)) {
    if (broadcast->isOffline().value_or(false)) {
      handleBroadcastIsOffline(broadcast);
    } else {
      broadcasterIsBack();
    }
  } else {
    handleBroadcastIsLive(broadcast);
  }
}

void KWLPlayerViewController::broadcastActivitiesLike(std::int64_t colorNumber) { addHeartWithColor(colorNumber, false); }

void KWLPlayerViewController::handleBroadcastIsOffline(const std::shared_ptr<KWLBroadcast>& broadcast) {
  showLoadingWithText(KWLLocalizedString("直播人已掉线，请等待恢复"));
  // While the broadcaster is away, each poll comes here again. The flag keeps a second set of
  // timers from starting, but the call above still counts each time as a stall.
  if (offlineRunning_) return;
  offlineRunning_ = true;
  std::weak_ptr<KWLPlayerViewController> weak = self();
  const auto userID = broadcast->user() ? broadcast->user()->userID() : std::nullopt;
  auto read = [weak, userID] {
    auto s = weak.lock();
    if (!s) return;
    if (s->offlineRead_) s->offlineRead_->dispose();  // only the latest read's answer counts
    // The read goes by user and not by broadcast, so its answer is not compared with the current
    // identifier: setBroadcast takes whatever broadcast comes back.
    s->offlineRead_ = KWLNetworkingManagerBroadcast::readBroadcastByUserID(userID).subscribe(
        [weak](const KWLBroadcastTuple& reply) {
          auto s = weak.lock();
          // An answer that arrives after the wait has ended is dropped.
          if (!s || !s->offlineRunning_) return;
          const auto& found = std::get<0>(reply);
          if (found) s->setBroadcast(found);
          s->dismissLoading();
          if (found && found->isLive().value_or(false) && !found->isOffline().value_or(false)) s->broadcasterIsBack();
        });
  };
  read();
  offlineReadTimer_ = foundation::Timer::scheduledSeconds(kOfflineReadSeconds, true, [read](foundation::Timer&) { read(); });
  offlineTimeout_ = foundation::Timer::scheduledSeconds(kOfflineWaitSeconds, false, [weak](foundation::Timer&) {
    auto s = weak.lock();
    if (!s) return;
    // The wait is closed before the countdown begins. This also disposes the last read, so its
    // answer cannot change the broadcast behind the countdown.
    s->endOfflineRun();
    s->dismissLoading();
    s->handleBroadcastIsLive(s->broadcast_);
  });
}

void KWLPlayerViewController::broadcasterIsBack() {
  // The broadcaster is publishing again (the push server or their network came back within
  // the wait): the broadcast goes on, so the wait ends without the ended countdown, and the
  // player, which retries by itself after a drop, plays on.
  if (!offlineRunning_) return;
  endOfflineRun();
  dismissLoading();
}

void KWLPlayerViewController::endOfflineRun() {
  offlineRunning_ = false;
  if (offlineReadTimer_) offlineReadTimer_->invalidate();
  if (offlineTimeout_) offlineTimeout_->invalidate();
  if (offlineRead_) offlineRead_->dispose();
}

void KWLPlayerViewController::handleBroadcastIsLive(const std::shared_ptr<KWLBroadcast>& broadcast) {
  // Polls keep reporting the ended broadcast, and this test keeps them from starting the countdown
  // over. The alert shows 5 at once, then 4, 3, 2 and 1 a second apart, and the fifth timer tick
  // reaches 0 and switches.
  if (endedRunning_) return;
  endedRunning_ = true;
  endedBroadcastID_ = idOf(broadcast);
  endedRemaining_ = kEndedCount;
  endedTick(endedRemaining_);
  std::weak_ptr<KWLPlayerViewController> weak = self();
  endedTimer_ = foundation::Timer::scheduledSeconds(1, true, [weak](foundation::Timer&) {
    auto s = weak.lock();
    if (!s) return;
    if (--s->endedRemaining_ > 0) {
      s->endedTick(s->endedRemaining_);
    } else {
      s->endEndedRun(true);
    }
  });
}

void KWLPlayerViewController::endedTick(std::int64_t remaining) {
  std::string message = KWLLocalizedString("换台（%@）");
  // Puts the remaining number where the text has its mark; a translation without the mark is shown
  // as it is.
  if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, std::to_string(remaining));
  // The first tick builds the alert and the following ones only change its message, so the viewer
  // sees a single alert counting down.
  if (!switchChannelAlert_) {
    std::weak_ptr<KWLPlayerViewController> weak = self();
    switchChannelAlert_ = ui::AlertView::alert(KWLLocalizedString("直播已结束"), message, {}, std::nullopt,
                                               {KWLLocalizedString("关闭"), KWLLocalizedString("换台")});
    switchChannelAlert_->onClick = [weak](ui::AlertView&, long index) {
      auto s = weak.lock();
      if (!s) return;
      // Forgotten before either choice is acted on, so changeBroadcastFrame does not dismiss an
      // alert that has already been answered.
      s->switchChannelAlert_.reset();
      // Index 0 stops the countdown without a switch and closes the screen. The other button moves
      // on in the direction of the last swipe, and changeBroadcastFrame ends the countdown by
      // itself.
      if (index == 0) {
        s->endEndedRun(false);
        s->dismiss();
      } else {
        s->changeBroadcastFrame(s->lastProceedNext_);
      }
    };
    switchChannelAlert_->show();
  }
  switchChannelAlert_->setMessage(message);
  // The feeds drop the ended broadcast; without an identifier there is nothing to drop.
  if (endedBroadcastID_) {
    // Posted at each tick, so a full countdown sends the same identifier five times and listeners
    // have to accept repeats.
    foundation::NotificationCenter::defaultCenter().post(KWLRecentStoppedBroadcastIDsNotification, nullptr,
                                                         foundation::Value{{"ids", foundation::Value::array({*endedBroadcastID_})}});
  }
}

void KWLPlayerViewController::endEndedRun(bool switchBroadcast) {
  if (!endedRunning_) return;
  // Cleared before anything else, so a second call returns at once and the next broadcast can have
  // a countdown of its own. With false the method ends here; the alert is then left to the caller.
  endedRunning_ = false;
  if (endedTimer_) endedTimer_->invalidate();
  if (!switchBroadcast) return;
  stopBroadcastActivities();
  if (auto alert = std::move(switchChannelAlert_)) alert->dismissWithClickedButtonIndex(-1, true);
  switchChannelAlert_.reset();
  // Taken before changeBroadcast replaces broadcast_. The same identifier afterwards shows that
  // the loop held no other broadcast.
  const auto ended = idOf(broadcast_);
  changeBroadcast(lastProceedNext_);
  // Nowhere to go (no list, or the ended broadcast is all it holds): the screen stays and
  // says that the broadcast has ended.
  if (idOf(broadcast_) == ended) showBroadcastEnded();
}

void KWLPlayerViewController::addHeart() {
  if (!playing_) return;
  // A tap on the picture also puts the input bar away, besides counting as a like.
  if (room_ && room_->overlay()) room_->overlay()->deactiveInputBarIfNeeded();
  addHeartWithColor(currentColorNo_, true);
}

void KWLPlayerViewController::addHeartWithColor(std::int64_t colorNumber, bool isCurrentUser) {
  // Only the viewer's own taps are counted for the next batch; hearts coming from the room are
  // drawn and not sent back.
  if (isCurrentUser) ++tapCount_;
  ++heartsEmitted_;
  if (heartView_) heartView_->emitHeartWithColor(colorNumber, isCurrentUser ? 1.1 : 1.0);
}

void KWLPlayerViewController::setupHeartView() {
  auto& v = *view();
  std::weak_ptr<KWLPlayerViewController> weak = self();
  // This runs for each new player, so the old recognizer, timer and heart view are taken away
  // first. If they stayed, one tap after a reconnect would count twice.
  if (addHeartTap_) v.removeGestureRecognizer(addHeartTap_.get());
  addHeartTap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto s = weak.lock()) s->addHeart();
  });
  v.addGestureRecognizer(addHeartTap_);

  auto interval = KWLPreferences::sharedInstance().KWLBatchLikeTimeIntervalKey();
  // A missing interval, or one below a whole second, becomes 2 s, so the timer cannot run at a
  // period of zero: 0.5 gives 2.0, while 1.5 stays 1.5.
  const double seconds = (!interval || std::int64_t(*interval) == 0) ? 2.0 : *interval;
  if (addHeartTimer_) addHeartTimer_->invalidate();
  addHeartTimer_ = foundation::Timer::scheduledSeconds(seconds, true, [weak](foundation::Timer&) {
    if (auto s = weak.lock()) s->checkHeartTapCountAndSend();
  });

  if (heartView_) heartView_->removeFromSuperview();
  // In a view of 375 x 667 the origin is (335, 567), which leaves 30 on the right and 90 below;
  // the flexible margins keep those distances when the size changes.
  heartView_ = std::make_shared<KWLThumbUpEmitterView>(
      ui::Rect{v.bounds().width() - 30 - 10, v.bounds().height() - 90 - 10, 10, 10});
  heartView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleTopMargin);
  heartView_->setUserInteractionEnabled(false);
  if (playerView_) v.insertSubviewAbove(heartView_, playerView_.get());
}

void KWLPlayerViewController::checkHeartTapCountAndSend() {
  if (tapCount_ == 0) return;
  const std::int64_t n = std::int64_t(tapCount_);
  // Cleared before the request goes out, so taps made while it runs belong to the next batch. Five
  // taps between two ticks make one request with a count of 5; a request that fails is not
  // repeated.
  tapCount_ = 0;
  // Color 0 is sent as 1; the other colors go out as they are.
  const std::int64_t color = currentColorNo_ == 0 ? 1 : currentColorNo_;
  const auto id = likeBroadcastID_ ? likeBroadcastID_ : idOf(broadcast_);
  KWLNetworkingManagerBroadcast::batchLikeBroadcastByID(id, foundation::Value(color), n)
      .subscribe([](const auto&) {}, [](const rx::Error&) {});
}

// ---- swiping ----

const std::shared_ptr<ui::ImageView>& KWLPlayerViewController::previewImageView() {
  // Built at first use with the next broadcast's frame, so the swipe frames must be set before the
  // first call, as viewDidLoad does.
  if (!previewImageView_) {
    previewImageView_ = std::make_shared<ui::ImageView>(nextBroadcastFrame_);
    previewImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    previewImageView_->setClipsToBounds(true);
    previewImageView_->setImage(ui::Image::named("live_cover_placeholder"));
  }
  return previewImageView_;
}

void KWLPlayerViewController::setupLoopArrayWithObj(const std::optional<BroadcastList>& list) {
  // A missing list changes nothing, while an empty one clears the loop so that swiping has no
  // effect.
  if (!list) return;
  if (list->empty()) {
    broadcastLoopArray_.reset();
    return;
  }
  // Opened by identifier, the list may come before the broadcast itself: its id is known.
  const auto current = broadcastID();
  // Finds the current broadcast's place, so the first swipe goes to its neighbours. If it is not
  // in the list, the index stays as it was.
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (current && idOf((*list)[i]) == current) {
      currentBroadcastIndex_ = std::int64_t(i);
      break;
    }
  }
  broadcastLoopArray_ = *list;
}

void KWLPlayerViewController::gestureHandler(ui::PanGestureRecognizer& pan) {
  auto& v = *view();
  const ui::Point translation = pan.translationInView(&v);
  const double W = currentScreenSize_.width, H = currentScreenSize_.height;
  switch (pan.state()) {
    case ui::GestureState::Began: {
      const ui::Point velocity = pan.velocityInView(&v);
      // The kind of pan is settled once, when it begins. A velocity of (50, -300) is a vertical
      // swipe; (0, 150) is too slow and (400, 300) leans sideways, so both count as sideways pans
      // to the end.
      if ((velocity.y > kVerticalVelocity || velocity.y < -kVerticalVelocity) && std::abs(velocity.y) > std::abs(velocity.x)) {
        gestureType_ = 0;
        if (room_ && room_->overlay()) room_->overlay()->deactiveInputBarIfNeeded();
        currentY_ = v.frame().origin.y;
        v.sendSubviewToBack(previewImageView().get());
      } else {
        gestureType_ = 1;
      }
      break;
    }
    case ui::GestureState::Changed:
      if (gestureType_ == 1) {
        if (operatingContainerView_ || !playing_) break;
        // More than 50 to the right hides the overlay and more than 50 to the left brings it back.
        // This runs again with each movement, and both methods return when the overlay is already
        // where they would put it.
        if (translation.x > kSideDistance) hideContainerViewAnimation(true);
        if (translation.x < -kSideDistance) showContainerViewAnimation(true);
      } else if (broadcastLoopArray_ && !broadcastLoopArray_->empty()) {
        v.setFrame({0, currentY_ + translation.y, W, H});
        // The preview lies inside the moving view, so a place just past its edge makes it follow
        // the drag. With H = 600 and the view at y = -100, a preview at 600 appears from y = 500
        // on.
        previewImageView()->setFrame(v.frame().origin.y < 0 ? ui::Rect{0, H, W, H} : ui::Rect{0, -H, W, H});
      }
      break;
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled: {
      if (gestureType_ != 0) break;
      const double y = v.frame().origin.y;
      // Released at y = -80 the view goes on to the next broadcast and at 80 to the previous one;
      // at 40 it slides back to 0 and the broadcast stays.
      if (y > kSwipeDistance || y < -kSwipeDistance) {
        changeBroadcastFrame(y < 0);
        break;
      }
      auto preview = previewImageView();
      auto viewPtr = view();
      const ui::Rect previewTarget = y < 0 ? nextBroadcastFrame_ : prevBroadcastFrame_;
      ui::View::animate(
          kSwipeSeconds,
          [preview, viewPtr, previewTarget, W, H] {
            preview->setFrame(previewTarget);
            viewPtr->setFrame({0, 0, W, H});
          },
          [viewPtr, W, H](bool) { viewPtr->setFrame({0, 0, W, H}); });
      break;
    }
    default: break;
  }
}

void KWLPlayerViewController::changeBroadcastFrame(bool next) {
  // A slide ends a running ended countdown.
  endEndedRun(false);
  if (switchChannelAlert_) {
    switchChannelAlert_->dismissWithClickedButtonIndex(-1, false);
    switchChannelAlert_.reset();
  }
  auto viewPtr = view();
  // For the next broadcast the view slides up to y = -H while the preview waits inside it at y =
  // H, so at the end the preview exactly fills the screen. The previous broadcast works the other
  // way round.
  const ui::Rect target = next ? prevBroadcastFrame_ : nextBroadcastFrame_;
  previewImageView()->setFrame(next ? nextBroadcastFrame_ : prevBroadcastFrame_);
  // No new touch can start a second change during the slide; the completion turns touches on again
  // once the view is back in place.
  viewPtr->setUserInteractionEnabled(false);
  std::weak_ptr<KWLPlayerViewController> weak = self();
  const double W = currentScreenSize_.width, H = currentScreenSize_.height;
  ui::View::animate(
      kSwipeSeconds, [viewPtr, target] { viewPtr->setFrame(target); },
      [weak, next, W, H](bool) {
        auto s = weak.lock();
        if (!s) return;
        // The broadcast changes while the preview covers the screen. The view then jumps back to 0
        // without animation, bringing the new player's place into sight.
        s->changeBroadcast(next);
        s->view()->setFrame({0, 0, W, H});
        s->showContainerViewAnimation(false);
        s->view()->setUserInteractionEnabled(true);
      });
}

void KWLPlayerViewController::changeBroadcast(bool next) {
  // Without a list not even the remembered direction changes, and endEndedRun sees from the
  // unchanged identifier that there was nowhere to go.
  if (!broadcastLoopArray_ || broadcastLoopArray_->empty()) return;
  lastProceedNext_ = next;
  const auto count = std::int64_t(broadcastLoopArray_->size());
  // The list is a ring. With three entries, next from 2 gives 3 and wraps to 0, and previous from
  // 0 gives -1 and wraps to 2; with one entry both lead back to 0.
  std::int64_t index = currentBroadcastIndex_ + (next ? 1 : -1);
  if (index < 0) index = count - 1;
  if (index >= count) index = 0;
  currentBroadcastIndex_ = index;
  // Restarts the stream only if the address differs, so a list of one plays on while the room
  // below is still cleared.
  setBroadcast((*broadcastLoopArray_)[std::size_t(index)]);
  // Every swipe starts a clean room, also one that comes back to the same broadcast (a list
  // of one): no gifts or paid lines of before, no half-typed comment, no hearts in flight.
  if (room_ && room_->overlay()) {
    auto& overlay = *room_->overlay();
    overlay.clearGiftDanmaku();
    overlay.clearAdvanceDanmaku();
    if (overlay.inputBar()) overlay.inputBar()->clearText();
  }
  heartsEmitted_ = 0;
  if (heartView_) heartView_->clearHearts();
}
