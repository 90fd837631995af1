/*
 * Joins a viewer's screen to its overlay, its banner and its activity poller, and passes events
 * between them. The screen drives it through the hooks set in attach, which start and stop the
 * polling and hand over a changed broadcast or new sponsors. The poller answers through the
 * delegate methods at the end, which sort what arrives between banner, overlay and screen. The
 * callbacks hold the room or overlay weakly, so after its release they do nothing.
 */
#include "player/KWLPlayerRoom.h"

#include "platform/foundation/Json.h"

#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/room/KWLCommentModel.h"
#include "platform/media/MediaPlayer.h"
#include "player/KWLPlayerContainerViewController.h"
#include "player/KWLPlayerViewController.h"
#include "room/KWLDanmuBroadcastView.h"
#include "room/KWLPlayerInputBar.h"

// The hooks are set here and not in the constructor because they need a weak pointer to the room,
// which exists only once a shared_ptr owns it.
std::shared_ptr<KWLPlayerRoom> KWLPlayerRoom::attach(KWLPlayerViewController& screen) {
  std::shared_ptr<KWLPlayerRoom> room(new KWLPlayerRoom(screen));
  std::weak_ptr<KWLPlayerRoom> weak = room;
  screen.onStartBroadcastActivities = [weak](std::int64_t id) {
    if (auto r = weak.lock()) r->start(id);
  };
  screen.onStopBroadcastActivities = [weak] {
    if (auto r = weak.lock()) r->stop();
  };
  screen.onBroadcastChanged = [weak](const std::shared_ptr<KWLBroadcast>& broadcast) {
    if (auto r = weak.lock()) r->overlay_->setBroadcast(broadcast);
  };
  screen.onReadTopSponsors = [weak](const std::vector<std::shared_ptr<KWLUser>>& sponsors) {
    if (auto r = weak.lock()) r->overlay_->setTopSponsors(sponsors);
  };
  room->keyboardMan_.setAnimateWhenKeyboardAppear([weak](double height, double) {
    // The height is used only while this overlay's input bar is active, so a keyboard raised for
    // another field leaves the overlay in place. The way back to 0 has no such condition.
    auto r = weak.lock();
    if (r && r->overlay_->inputBar()->active()) r->liftOverlay(height);
  });
  room->keyboardMan_.setAnimateWhenKeyboardDisappear([weak](double) {
    if (auto r = weak.lock()) r->liftOverlay(0);
  });
  room->firstFrame_ = foundation::NotificationCenter::defaultCenter().addObserver(
      media::MediaPlayerFirstVideoFrameRenderedNotification, [weak](const foundation::Notification& note) {
        auto r = weak.lock();
        auto s = r ? r->screen_.lock() : nullptr;
        // This observer is registered without a sender, so the note's object is compared with the
        // screen's current player; a frame from another player, or from one already replaced, is
        // ignored.
        if (!s || !s->mediaPlayerController() || note.object != s->mediaPlayerController().get()) return;
        r->overlay_->hideCoverImageView(true, true);
        r->overlay_->showGuideViewIfNeeded();
      });
  // A stream the player refused says so on the cover, where "loading..." would wait forever.
  room->finished_ = foundation::NotificationCenter::defaultCenter().addObserver(
      media::MediaPlayerPlaybackDidFinishNotification, [weak](const foundation::Notification& note) {
        auto r = weak.lock();
        auto s = r ? r->screen_.lock() : nullptr;
        if (!s || !s->mediaPlayerController() || note.object != s->mediaPlayerController().get()) return;
        // An ordinary drop carries no refusal key and leaves the cover text alone.
        if (!foundation::findPath(note.userInfo(), media::MediaPlayerPlaybackDidFinishRefusalUserInfoKey)) return;
        r->overlay_->setCoverText(KWLLocalizedString("该直播的画面无法播放"));
      });
  return room;
}

// Both of the screen's container views must exist by now, as they are dereferenced here. The
// screen keeps the room, so the room holds the screen weakly to avoid a cycle.
KWLPlayerRoom::KWLPlayerRoom(KWLPlayerViewController& screen)
    : screen_(screen.sharedAs<KWLPlayerViewController>()) {
  overlay_ = KWLPlayerContainerViewController::initWithBroadcast(screen.broadcast());
  screen.addChildViewController(overlay_);
  auto& container = *screen.overlayContainerView();
  overlay_->view()->setFrame(container.bounds());
  overlay_->view()->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  container.addSubview(overlay_->view());
  auto& bannerArea = *screen.danmuBroadcastView();
  banner_ = KWLDanmuBroadcastView::make(bannerArea.bounds());
  banner_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
  bannerArea.addSubview(banner_);
  std::weak_ptr<KWLPlayerContainerViewController> overlay = overlay_;
  // The brief strip steps aside while a broadcast-wide banner crosses.
  banner_->animationStart([overlay] {
    if (auto o = overlay.lock()) o->hideTopInfoView(true);
  });
  banner_->animationCompleted([overlay] {
    if (auto o = overlay.lock()) o->hideTopInfoView(false);
  });
}

KWLPlayerRoom::~KWLPlayerRoom() { stop(); }

// The frame is rebuilt from the container's bounds at each call, so heights do not add up: 300
// puts the overlay at y = -300, a following 260 at -260, and 0 back at the top.
void KWLPlayerRoom::liftOverlay(double keyboardHeight) {
  auto& v = *overlay_->view();
  auto* container = v.superview();
  if (!container) return;
  auto frame = container->bounds();
  frame.origin.y = -keyboardHeight;
  v.setFrame(frame);
  v.layoutIfNeeded();
}

// Stopping first keeps two pollers from running side by side. The delegate is set before polling
// begins, so the first answer already has a receiver.
void KWLPlayerRoom::start(std::int64_t broadcastID) {
  stop();
  if (auto s = screen_.lock(); s && s->broadcast()) overlay_->setBroadcast(s->broadcast());
  activities_ = KWLBroadcastActivities::make();
  activities_->setDelegate(weak_from_this());
  activities_->broadcastActiveitiesStart(broadcastID);
}

// A repeated call finds no poller and returns, so start, the stop hook and the destructor can all
// call it without checking.
void KWLPlayerRoom::stop() {
  if (!activities_) return;
  activities_->broadcastActiveitiesEnd();
  activities_.reset();
}

void KWLPlayerRoom::broadcastActivitiesLike(const foundation::Value& colorNumber) {
  auto s = screen_.lock();
  if (!s) return;
  // A value that is not a number still gives a heart, with color 0; a fraction is cut, so 12.7
  // becomes 12.
  const auto color = colorNumber.is_number() ? colorNumber.get<double>() : 0.0;
  s->broadcastActivitiesLike(static_cast<std::int64_t>(color));
}

void KWLPlayerRoom::broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) {
  if (!comment) return;
  if (comment->commentType() == KWLCommentTypePublic) {
    banner_->addAllBroadcastDanmu(comment);
    return;
  }
  overlay_->appendComment(comment);
}

void KWLPlayerRoom::broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  // A reply without a broadcast changes nothing.
  if (!broadcast) return;
  // The screen goes first: it may restart the stream and hand the overlay a new broadcast object
  // through the change hook, before the overlay takes the update itself.
  if (auto s = screen_.lock()) s->broadcastActivitiesUpdateBroadcast(broadcast);
  overlay_->updateBroadcast(broadcast);
}

void KWLPlayerRoom::broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) {
  // The viewer's own gifts are shown when sent; without a signed-in user none is shown.
  const auto me = KWLUtility::currentUserId();
  // A task without a sender cannot be matched to the viewer, so it is shown.
  if (!task || !me || (task->giftSender() && task->giftSender()->userID() == me)) return;
  overlay_->addGiftDanmakuTask(task);
}
