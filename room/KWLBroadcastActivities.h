#pragma once
// Keeps one live room's activity flowing to the screen that shows it: polls
// "/api/v4/getBroadcastActivities" at the pace the server sets (meta.n_next_fetch_ms) with
// the server's cursor (meta.n_next_fetch_timestamp), releases each comment and like after
// its own millisecond offset, hands gift events on at once and the refreshed broadcast once
// per reply. A failed poll is retried after 3 s with the same cursor. Ending the poller
// drops every reply, poll and item still on the way. Main queue only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"

class KWLBroadcast;
class KWLCommentModel;
class KWLGiftComboTask;

namespace foundation {
class Timer;
}
namespace net {
class Cancellable;
}

// The receiver of a room's activity; every call comes on the main queue.
class KWLBroadcastActivitiesDelegate {
 public:
  virtual ~KWLBroadcastActivitiesDelegate() = default;
  // A like from another user, after its offset: its heart colour number.
  virtual void broadcastActivitiesLike(const foundation::Value& colorNumber) = 0;
  // A comment, after its offset.
  virtual void broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) = 0;
  // Once per successful reply, just after it was handled; nullptr when the reply had none.
  virtual void broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) = 0;
  // A gift event, at once while the reply is handled (the current user's own included).
  virtual void broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) = 0;
};

class KWLBroadcastActivities : public std::enable_shared_from_this<KWLBroadcastActivities> {
 public:
  // The most comments and likes one reply may schedule; the rest of a larger reply is
  // dropped (with one log line), so a huge reply cannot flood the main queue with timers.
  static constexpr std::size_t kMaxCommentsPerReply = 200;
  static constexpr std::size_t kMaxLikesPerReply = 100;
  // Gift events likewise; a gift's combo count is taken within 1 and the largest count a
  // gift may be sent with, so one event cannot queue an endless combo.
  static constexpr std::size_t kMaxGiftEventsPerReply = 50;
  static constexpr std::int64_t kMaxComboCount = 999;
  // Offsets beyond this are released at this delay.
  static constexpr std::int64_t kMaxItemOffsetMs = 60'000;
  static constexpr std::int64_t kRetryDelayMs = 3000;

  static std::shared_ptr<KWLBroadcastActivities> make() { return std::make_shared<KWLBroadcastActivities>(); }
  ~KWLBroadcastActivities();

  // Starts polling this broadcast: the first poll on the next turn of the main queue. The
  // cursor is kept (it is cleared only by an end).
  void broadcastActiveitiesStart(std::int64_t broadcastID);
  // Stops: clears the broadcast, the delegate and the cursor; what is on the way is dropped.
  void broadcastActiveitiesEnd();

  std::optional<std::int64_t> broadcastID() const { return broadcastID_; }
  // The cursor, or nullptr.
  const std::shared_ptr<const foundation::Value>& timestamp() const { return timestamp_; }
  std::shared_ptr<KWLBroadcastActivitiesDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KWLBroadcastActivitiesDelegate> delegate) { delegate_ = std::move(delegate); }
  // Polls sent and not yet answered.
  std::size_t requestsInFlight() const { return requests_.size(); }

 private:
  void addNetworkTask(std::int64_t delayMs);
  void networkBroadcastActivities(const std::shared_ptr<const foundation::Value>& timestamp, std::int64_t broadcastID);
  void handleReply(const foundation::Value& reply);
  void addGiftDanmakuTaskDictArray(const foundation::Value& comments);
  void updateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast);
  void addCommentTask(const foundation::Value& comments);
  void handleActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment);
  void addHeartTask(const foundation::Value& likes);
  void schedule(std::int64_t delayMs, std::function<void()> task);

  std::optional<std::int64_t> broadcastID_;
  std::shared_ptr<const foundation::Value> timestamp_;
  std::weak_ptr<KWLBroadcastActivitiesDelegate> delegate_;
  std::vector<std::shared_ptr<foundation::Timer>> timers_;
  std::map<std::uint64_t, std::shared_ptr<net::Cancellable>> requests_;
  std::uint64_t nextRequest_ = 0;
};
