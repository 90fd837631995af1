/*
 * Runs a self-renewing poll loop on timers: a timer sends a request, its reply is split into
 * gifts, broadcast, comments and likes, and handling that reply arms the next timer. Comments and
 * likes become timers of their own, which look up the delegate only when they fire. Callbacks hold
 * the poller weakly and check what is left of its state, so clearing the broadcast id and the
 * delegate is enough to silence late ones. Ending also clears the delegate, so it has to be set
 * again before a new start.
 */
#include "room/KWLBroadcastActivities.h"

#include <algorithm>
#include <string>

#include "app/core/KWLUtility.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/gifts/KWLGift.h"
#include "models/gifts/KWLGiftComboTask.h"
#include "models/room/KWLCommentModel.h"
#include "models/room/KWLCommentUserModel.h"
#include "models/room/KWLVoteOption.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "platform/net/Cancellable.h"

namespace {

constexpr const char* kLogName = "KWLBroadcastActivities";

// An item's release delay: its offset in whole milliseconds, 0 when absent or negative.
std::int64_t offsetMs(const foundation::Value& item) {
  const auto offset = foundation::integerAt(item, "time_offset");
  // An offset of 90000 is released at 60000, and -5 at 0.
  return std::clamp<std::int64_t>(offset.value_or(0), 0, KWLBroadcastActivities::kMaxItemOffsetMs);
}

}  // namespace

KWLBroadcastActivities::~KWLBroadcastActivities() {
  for (auto& t : timers_) t->invalidate();
  for (auto& [id, r] : requests_) r->cancel();
}

void KWLBroadcastActivities::broadcastActiveitiesStart(std::int64_t broadcastID) {
  broadcastID_ = broadcastID;
  addNetworkTask(0);
}

// Clearing the id stops a late reply or failure from arming another poll, and clearing the
// delegate silences blocks already queued; the cancels then free what is still waiting.
void KWLBroadcastActivities::broadcastActiveitiesEnd() {
  broadcastID_.reset();
  delegate_.reset();
  timestamp_.reset();
  for (auto& t : timers_) t->invalidate();
  timers_.clear();
  for (auto& [id, r] : requests_) r->cancel();
  requests_.clear();
}

void KWLBroadcastActivities::schedule(std::int64_t delayMs, std::function<void()> task) {
  // Spent timers are swept out whenever a new one is added, so the list does not grow for as long
  // as the broadcast lasts.
  std::erase_if(timers_, [](const auto& t) { return !t->isValid(); });
  timers_.push_back(foundation::after(std::chrono::milliseconds(std::max<std::int64_t>(delayMs, 0)), std::move(task)));
}

void KWLBroadcastActivities::addNetworkTask(std::int64_t delayMs) {
  // The armed poll holds the poller weakly: a poller its owner has let go of polls no more.
  schedule(delayMs, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || !self->broadcastID_) return;
    // The cursor is read when the timer fires, not when it was armed. A failure leaves it
    // untouched, so the retry asks for the same stretch again.
    self->networkBroadcastActivities(self->timestamp_, *self->broadcastID_);
  });
}

void KWLBroadcastActivities::networkBroadcastActivities(const std::shared_ptr<const foundation::Value>& timestamp,
                                                        std::int64_t broadcastID) {
  foundation::Value parameters = {{"broadcast_id", broadcastID}};
  if (timestamp) parameters["timestamp"] = *timestamp;
  std::weak_ptr<KWLBroadcastActivities> weak = weak_from_this();
  // The callbacks carry this number rather than the request itself, so they can remove their own
  // entry from requests_ without keeping the request alive.
  const std::uint64_t id = ++nextRequest_;
  auto request = KWLNetworkingManager::postRequestWithPath(
      "/api/v4/getBroadcastActivities", parameters,
      [weak, id](const foundation::Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        self->requests_.erase(id);
        // The entry is erased before this check, so a reply that comes after an end still leaves
        // the in-flight count right.
        if (!self->broadcastID_) return;
        self->handleReply(reply);
      },
      [weak, id](const net::HttpError&) {
        auto self = weak.lock();
        if (!self) return;
        self->requests_.erase(id);
        if (!self->broadcastID_) return;
        self->addNetworkTask(kRetryDelayMs);
      });
  // A null or already cancelled request is not stored, and so is not counted as in flight.
  if (request && !request->isCancelled()) requests_.emplace(id, std::move(request));
}

void KWLBroadcastActivities::handleReply(const foundation::Value& reply) {
  // A null value standing in for a missing or malformed list; the add methods return at once on
  // anything but an array.
  static const foundation::Value kNone;
  const auto* commentsValue = foundation::findPath(reply, "data.comments");
  const auto* likesValue = foundation::findPath(reply, "data.likes");
  const auto nextMs = foundation::integerAt(reply, "meta.n_next_fetch_ms");
  const auto* cursor = foundation::findPath(reply, "meta.n_next_fetch_timestamp");
  // A reply without a cursor clears the old one, and the next poll then sends no timestamp at all.
  if (cursor && !cursor->is_null()) {
    timestamp_ = std::make_shared<const foundation::Value>(*cursor);
  } else {
    timestamp_.reset();
  }
  const auto* broadcastValue = foundation::findPath(reply, "data.broadcast");
  auto broadcast = KWLBaseModel::objectWithKeyValues<KWLBroadcast>(broadcastValue);
  const auto& comments = commentsValue && commentsValue->is_array() ? *commentsValue : kNone;
  const auto& likes = likesValue && likesValue->is_array() ? *likesValue : kNone;

  // Gifts reach the delegate synchronously, before the next poll is armed. If the delegate ends
  // the poller there, the timers armed below find no broadcast id or no delegate and do nothing.
  addGiftDanmakuTaskDictArray(comments);
  updateBroadcast(broadcast);
  // The wait counts from the handling of this reply, not from the sending of the last poll, so a
  // slow answer stretches the cycle instead of overlapping polls. A missing interval counts as 0.
  addNetworkTask(nextMs.value_or(0));
  addCommentTask(comments);
  addHeartTask(likes);
}

void KWLBroadcastActivities::addGiftDanmakuTaskDictArray(const foundation::Value& comments) {
  if (!comments.is_array()) return;
  std::size_t taken = 0;
  for (const auto& item : comments) {
    if (!item.is_object()) continue;
    const auto type = foundation::textAt(item, "type");
    if (!type || *type != "sponsor_broadcast") continue;
    // Only gift items are counted: the 51st logs once and ends the loop, while ordinary comments
    // between them use up nothing.
    if (taken++ >= kMaxGiftEventsPerReply) {
      foundation::logWarning(kLogName, "a poll reply carried more than " + std::to_string(kMaxGiftEventsPerReply) +
                                           " gift events; the rest are dropped");
      break;
    }
    auto gift = KWLBaseModel::objectWithKeyValues<KWLGift>(foundation::findPath(item, "extra.sponsor_product"));
    auto sender = KWLBaseModel::objectWithKeyValues<KWLUser>(foundation::findPath(item, "user"));
    auto option = KWLBaseModel::objectWithKeyValues<KWLVoteOption>(foundation::findPath(item, "extra.vote_option"));
    const auto count =
        std::clamp<std::int64_t>(foundation::integerAt(item, "extra.n_sponsor_products").value_or(1), 1, kMaxComboCount);
    auto note = foundation::textAt(item, "extra.note").value_or("");
    auto task = std::make_shared<KWLGiftComboTask>(gift, sender, option, count, std::move(note));
    // The delegate may end the poller from inside the call.
    if (auto d = delegate_.lock()) d->broadcastActivitiesGiftDanmakuTask(task);
  }
}

void KWLBroadcastActivities::updateBroadcast(const std::shared_ptr<KWLBroadcast>& broadcast) {
  std::weak_ptr<KWLBroadcastActivities> weak = weak_from_this();
  // Deferred to a later turn of the queue, so an end in between drops the update. A null broadcast
  // is still passed on.
  foundation::mainQueue().async([weak, broadcast] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate_.lock()) d->broadcastActivitiesUpdateBroadcast(broadcast);
  });
}

void KWLBroadcastActivities::addCommentTask(const foundation::Value& comments) {
  if (!comments.is_array()) return;
  if (comments.size() > kMaxCommentsPerReply) {
    foundation::logWarning(kLogName, "a poll reply carried " + std::to_string(comments.size()) +
                                         " comments; the first " + std::to_string(kMaxCommentsPerReply) +
                                         " are shown");
  }
  const auto me = KWLUtility::currentUser();
  const std::optional<std::int64_t> myID = me ? me->userID() : std::nullopt;
  std::size_t taken = 0;
  for (const auto& item : comments) {
    if (taken >= kMaxCommentsPerReply) break;
    if (!item.is_object()) continue;
    auto comment = KWLBaseModel::objectWithKeyValues<KWLCommentModel>(item);
    if (!comment) continue;
    const auto type = comment->commentType();
    // Notify and public comments skip the sender check. Any other type needs a known sender who is
    // not the current user; with no user signed in, nobody's comments are taken as their own.
    if (type != KWLCommentTypeNotify && type != KWLCommentTypePublic) {
      const auto sender = comment->commentUser() ? comment->commentUser()->commentUserID() : std::nullopt;
      if (!sender) continue;
      if (myID && *sender == *myID) continue;
    }
    // Counted after the filters, so skipped items do not use up the limit.
    ++taken;
    handleActivitiesComment(comment);
  }
}

void KWLBroadcastActivities::handleActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) {
  // The same bounds as offsetMs, applied to the offset the model has already parsed.
  const std::int64_t delay =
      std::clamp<std::int64_t>(comment->commentTimeOffset().value_or(0), 0, kMaxItemOffsetMs);
  std::weak_ptr<KWLBroadcastActivities> weak = weak_from_this();
  schedule(delay, [weak, comment] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate_.lock()) d->broadcastActivitiesComment(comment);
  });
}

void KWLBroadcastActivities::addHeartTask(const foundation::Value& likes) {
  if (!likes.is_array()) return;
  const auto myID = KWLUtility::currentUserId();
  std::size_t taken = 0;
  std::weak_ptr<KWLBroadcastActivities> weak = weak_from_this();
  for (const auto& like : likes) {
    // Three fields are read below: user_id, color_no and time_offset. An entry with fewer cannot
    // hold them all.
    if (!like.is_object() || like.size() < 3) continue;
    const auto liker = foundation::integerAt(like, "user_id");
    // Unlike comments, likes are all skipped when the current user's id is unknown.
    if (!liker || !myID || *liker == *myID) continue;
    const auto* color = foundation::findPath(like, "color_no");
    if (!color || color->is_null() || !foundation::findPath(like, "time_offset")) continue;
    if (taken++ >= kMaxLikesPerReply) {
      foundation::logWarning(kLogName, "a poll reply carried more than " + std::to_string(kMaxLikesPerReply) +
                                           " likes; the rest are dropped");
      break;
    }
    // The colour is copied into the task because the reply it points into may be gone when the
    // timer fires.
    schedule(offsetMs(like), [weak, colorNumber = *color] {
      auto self = weak.lock();
      if (!self) return;
      if (auto d = self->delegate_.lock()) d->broadcastActivitiesLike(colorNumber);
    });
  }
}
