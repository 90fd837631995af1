#pragma once
// The broadcaster's side of one broadcast: creates it on the server when it becomes
// active, chooses the push URL, updates and starts it when the user presses start, pings
// it every 2 s with the publish statistics (a failed ping arms a 25 s timer that closes
// the live screen), runs the room's activity poller and stops it. The live screen drives
// it and observes its values and subjects.
//
// Main queue only: every property and subject is written there (server replies, timers and
// the poller all arrive on the main queue); a write from another thread is a bug and is
// moved to the main queue after logging it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/rx/Disposable.h"
#include "platform/rx/Error.h"
#include "platform/rx/Property.h"
#include "platform/rx/Subject.h"
#include "platform/rx/ViewModel.h"
#include "room/KWLBroadcastActivities.h"

namespace foundation {
class Timer;
}
class KWLBroadcast;
class KWLBroadcastPublishSource;
class KWLCommentModel;
class KWLGiftComboTask;
class KWLUser;

class KWLBroadcastViewModel : public rx::ViewModel,
                              public KWLBroadcastActivitiesDelegate,
                              public std::enable_shared_from_this<KWLBroadcastViewModel> {
 public:
  static constexpr double kPingIntervalSeconds = 2.0;
  static constexpr double kPingFailSeconds = 25.0;

  KWLBroadcastViewModel();
  ~KWLBroadcastViewModel() override;

  // Values the screens observe (signal()) and read (get()).
  rx::Property<std::shared_ptr<KWLBroadcast>> broadcast;
  rx::Property<std::optional<std::string>> pushURLString;
  rx::Property<std::optional<std::string>> watchingCountStr;
  rx::Property<std::vector<std::shared_ptr<KWLUser>>> topSponsors;
  rx::Property<std::vector<std::string>> topInfoArray;
  rx::Property<bool> mute{false};
  rx::Property<bool> cameraFront{true};
  rx::Property<bool> goProEnable{false};
  rx::Property<bool> goProLiving{false};
  rx::Property<std::int32_t> steamingState{0};

  // A message to show before closing, or none: the live screen closes.
  rx::Subject<std::optional<std::string>> dismissSubject{"com.qtx.qtx.broadcastVCDismissSubject"};
  rx::Subject<std::shared_ptr<KWLCommentModel>> receiveCommentSubject{"com.qtx.qtx.broadcastVCReceiveCommentSubject"};
  // The colour number as the poller gave it.
  rx::Subject<std::shared_ptr<const foundation::Value>> receiveLikeSubject{"com.qtx.qtx.broadcastVCReceiveLikeSubject"};
  rx::Subject<std::shared_ptr<KWLGiftComboTask>> receiveGiftDanmakuSubject{
      "com.qtx.qtx.receiveGiftDanmakuSubjectIdentifier"};
  rx::Subject<std::string> showTopErrorMsgSubject{"com.qtx.qtx.broadcastVCShowTopErrorSubject"};

  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::optional<std::string>& goProHelpURLString() const { return goProHelpURLString_; }
  bool didStartBroadcast() const { return didStartBroadcast_; }
  std::optional<std::int64_t> broadcastID() const;
  bool isPinging() const { return pingTimer_ != nullptr; }
  // Pings the server answered with success, since creation.
  std::int64_t answeredPingCount() const { return answeredPings_; }
  bool isPingFailTimerArmed() const { return pingFailTimer_ != nullptr; }
  // True while an update and start requested by the start panel is under way.
  bool isStartPending() const { return startPending_; }

  // The live screen, source of the recorder's state and statistics (held weakly).
  void setBroadcastViewController(std::weak_ptr<KWLBroadcastPublishSource> source) { source_ = std::move(source); }

  void createBroadcast();
  void bestPushURLString(const std::string& pushURL);
  // Any block may be empty. `started` gets the outcome of the server start that follows a
  // successful update (true only when the server started it with the recorder active). A
  // call while another is pending is refused with an error to its failure block, so
  // repeated taps never repeat the update.
  void updateBroadcastWithParameters(const foundation::Value& parameters, std::function<void()> success,
                                     std::function<void(const rx::Error&)> failure,
                                     std::function<void(bool)> started = {});
  // Asks the server to start; `completion` (may be empty) gets whether the server start
  // succeeded with the recorder active.
  void startBroadcast(std::function<void(bool)> completion = {});
  void readBroadcast();
  void resumeBroadcast();
  // Ends the broadcast on the server. Called before the creation has answered, it waits
  // for the answer and ends what was created; with nothing created it sends nothing.
  void stopBroadcast();
  void startPingBroadcast();
  void stopPingBroadcast();
  void pingBroadcast();
  void startPingFailTimer();
  void stopPingFailTimer();
  void startBroadcastActivites();
  void stopBroadcastActivites();
  const std::shared_ptr<KWLBroadcastActivities>& broadcastActivities();

  void broadcastActivitiesLike(const foundation::Value& colorNumber) override;
  void broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) override;
  void broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) override;
  void broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) override;

 private:
  static void checkMainQueue(const char* what);
  void recordEvent(std::int32_t kind, const std::string& info);

  std::string username_;
  std::string password_;
  std::optional<std::string> goProHelpURLString_;
  bool didStartBroadcast_ = false;
  bool startPending_ = false;
  bool createPending_ = false;
  bool stopRequested_ = false;
  std::int64_t answeredPings_ = 0;
  std::weak_ptr<KWLBroadcastPublishSource> source_;
  std::shared_ptr<KWLBroadcastActivities> broadcastActivities_;
  std::shared_ptr<foundation::Timer> pingTimer_;
  std::shared_ptr<foundation::Timer> pingFailTimer_;
  rx::DisposablePtr activeSubscription_;
};
