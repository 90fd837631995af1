#pragma once
// The room of a viewer's screen: mounts the room overlay in the screen's overlay container
// and the broadcast-wide banner in its banner container, and runs the activity poller for
// the screen's broadcast (a fresh poller at each start, ended and dropped at each stop). The
// poller's comments go to the overlay (broadcast-wide ones to the banner), likes and
// broadcast updates to the screen and the overlay; the first video frame hides the cover and offers the play guide;
// each read's top sponsors go to the overlay. While the overlay's input bar is active, the
// keyboard lifts the overlay by its height, and the overlay comes back down with it.
// Main queue only.
#include <cstdint>
#include <memory>

#include "app/ui/KWLKeyboardMan.h"
#include "platform/foundation/NotificationCenter.h"
#include "room/KWLBroadcastActivities.h"

class KWLBroadcastActivities;
class KWLDanmuBroadcastView;
class KWLPlayerContainerViewController;
class KWLPlayerViewController;

class KWLPlayerRoom : public KWLBroadcastActivitiesDelegate, public std::enable_shared_from_this<KWLPlayerRoom> {
 public:
  // Builds the room into the screen (its view loading) and installs the poller hooks.
  static std::shared_ptr<KWLPlayerRoom> attach(KWLPlayerViewController& screen);
  // A room that goes (its screen released without leaving, as when the tab bar replaces it)
  // ends its poller.
  ~KWLPlayerRoom() override;

  const std::shared_ptr<KWLPlayerContainerViewController>& overlay() const { return overlay_; }
  const std::shared_ptr<KWLBroadcastActivities>& activities() const { return activities_; }
  const std::shared_ptr<KWLDanmuBroadcastView>& broadcastBanner() const { return banner_; }

  void broadcastActivitiesLike(const foundation::Value& colorNumber) override;
  void broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) override;
  void broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) override;
  void broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) override;

 private:
  explicit KWLPlayerRoom(KWLPlayerViewController& screen);
  void start(std::int64_t broadcastID);
  void stop();
  void liftOverlay(double keyboardHeight);

  std::weak_ptr<KWLPlayerViewController> screen_;
  std::shared_ptr<KWLPlayerContainerViewController> overlay_;
  std::shared_ptr<KWLDanmuBroadcastView> banner_;
  std::shared_ptr<KWLBroadcastActivities> activities_;
  foundation::Observer firstFrame_;
  foundation::Observer finished_;
  KWLKeyboardMan keyboardMan_;
};
