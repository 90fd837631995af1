/*
 * Polls one broadcast list at a time: starting a loop invalidates the previous timer and fires the
 * new one at once, so the first request does not wait for an interval. Each tick goes to fetch,
 * which turns the loop type into a path and hands the list, or none after an error, to the same
 * callback. The timer and the last subscription are kept so that the destructor can stop both.
 */
#include "player/KWLLiveLooper.h"

#include "app/core/NSTimer+KWLBlockSupport.h"
#include "models/app/KWLBroadcast.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Timer.h"
#include "settings/KWLLocationManager.h"

std::shared_ptr<KWLLiveLooper> KWLLiveLooper::looper() { return std::shared_ptr<KWLLiveLooper>(new KWLLiveLooper()); }

KWLLiveLooper::~KWLLiveLooper() {
  if (loopTimer_) loopTimer_->invalidate();
  if (request_) request_->dispose();
}

const std::map<std::string, std::string>& KWLLiveLooper::loopURLTypeDict() {
  // The default table is filled in only while the map is empty, so a table set earlier is kept and
  // setting an empty one brings the defaults back.
  if (loopURLTypeDict_.empty()) {
    loopURLTypeDict_ = {{"0", "/api/v4/getPopularBroadcasts"},
                        {"3", "/api/v4/getPopularBroadcasts"},
                        {"1", "/api/v4/getFollowingBroadcasts"},
                        {"2", "/api/v4/getRecentBroadcasts"}};
  }
  return loopURLTypeDict_;
}

void KWLLiveLooper::broadcastsWithLoopType(unsigned long loopType, std::function<void(const Broadcasts&)> response) {
  broadcastsWithLoopType(loopType, std::move(response), nullptr, true, kLoopSeconds);
}

void KWLLiveLooper::broadcastsWithLoopType(unsigned long loopType, std::function<void(const Broadcasts&)> success,
                                           std::function<void()>, bool repeat, double timeInterval) {
  if (loopTimer_) loopTimer_->invalidate();
  std::weak_ptr<KWLLiveLooper> weak = weak_from_this();
  loopTimer_ = kwl_scheduledTimerInCommonModesWithTimeInterval(
      timeInterval,
      [weak, loopType, success] {
        if (auto self = weak.lock()) self->fetch(loopType, success);
      },
      repeat);
  loopTimer_->fire();
}

void KWLLiveLooper::fetch(unsigned long loopType, const std::function<void(const Broadcasts&)>& success) {
  const auto& dict = loopURLTypeDict();
  const auto path = dict.find(std::to_string(loopType));
  // A type without a path ends here on every tick: the timer goes on, but the callback is not
  // called.
  if (path == dict.end()) return;
  foundation::Value parameters;
  if (loopType == 1) {
    const auto location = KWLLocationManager::shareInstance().currentLocation();
    // Without a known location the following list is asked for with 0, 0.
    parameters = foundation::Value{{"location_latitude", location ? location->latitude : 0.0},
                                   {"location_longitude", location ? location->longitude : 0.0}};
  }
  request_ = KWLNetworkingManagerBroadcast::kwl_fetchLivesSignalWithPath(path->second, std::nullopt, parameters)
                 .subscribe(
                     [success](const KWLLiveFeedPage& page) {
                       if (success) success(std::get<1>(page));
                     },
                     [success](const rx::Error&) {
                       if (success) success(std::nullopt);
                     });
}
