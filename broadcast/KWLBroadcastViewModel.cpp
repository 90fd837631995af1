/*
 * Runs one broadcast against the server: creation, update, start, pings and stop, with the reply
 * handlers writing the properties and subjects that the screens observe. Creation stores the
 * broadcast whose ID the later requests name. A successful start sets off the ping timer, the
 * recorder's statistics, a fresh read and the activity poller, whose callbacks come back through
 * the delegate methods at the end. Most request handlers hold the model strongly, so it outlives
 * the wait for a reply, while the timers hold it weakly. The flags createPending_, startPending_
 * and stopRequested_ settle what happens when these requests overlap.
 */
#include "broadcast/KWLBroadcastViewModel.h"

#include "broadcast/KWLBroadcastPublishSource.h"
#include "broadcast/KWLPushURLRedaction.h"
#include "models/app/KWLBroadcast.h"
#include "network/KWLCDNManager.h"
#include "network/KWLChinaNetCenterManager.h"
#include "network/KWLNetworkingManager+Broadcast.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Termination.h"
#include "streaming/KWLNewRelicRecorderEvent.h"

namespace {
constexpr const char* kLogName = "KWLBroadcastViewModel";
using Net = KWLNetworkingManagerBroadcast;
}  // namespace

// The handler captures the raw pointer because shared_from_this() cannot work inside a
// constructor. createBroadcast() does use it, so the model must already be owned by a shared_ptr
// when it becomes active.
KWLBroadcastViewModel::KWLBroadcastViewModel() {
  // The subscription ends in the destructor, so the raw pointer never outlives the model.
  activeSubscription_ = didBecomeActive().subscribe([this](const rx::Unit&) { createBroadcast(); });
}

KWLBroadcastViewModel::~KWLBroadcastViewModel() {
  if (activeSubscription_) activeSubscription_->dispose();
  if (pingTimer_) pingTimer_->invalidate();
  if (pingFailTimer_) pingFailTimer_->invalidate();
  // Goes through the member, not broadcastActivities(), which would create a poller during
  // destruction only to end it.
  if (broadcastActivities_) broadcastActivities_->broadcastActiveitiesEnd();
}

// Only logs; the calling method then carries on in the same thread.
void KWLBroadcastViewModel::checkMainQueue(const char* what) {
  if (!foundation::RunLoop::isMainThread()) {
    foundation::logError(kLogName, std::string(what) + " called off the main queue");
  }
}

// Empty both before the creation has answered and when the broadcast itself carries no ID, so
// callers need a single check.
std::optional<std::int64_t> KWLBroadcastViewModel::broadcastID() const {
  const auto& b = broadcast.get();
  return b ? b->broadcastID() : std::nullopt;
}

// The kinds sent here are 0 for creation, 1 for update, 2 for start and 3 for stop.
void KWLBroadcastViewModel::recordEvent(std::int32_t kind, const std::string& info) {
  KWLNewRelicRecorderEvent::sendEvent(kind, info);
}

void KWLBroadcastViewModel::createBroadcast() {
  checkMainQueue("createBroadcast");
  // Read before the reset: the values describe the previous broadcast.
  const foundation::Value cdn = KWLCDNManager::sharedInstance().cdnKeyValues();
  KWLCDNManager::sharedInstance().reset();
  auto self = shared_from_this();
  // Set before the request goes out, so that a stop arriving before the reply can tell "not
  // created yet" from "nothing to stop".
  createPending_ = true;
  Net::createBroadcast(cdn).subscribe(
      [self](const KWLBroadcastCreation& created) {
        const auto& [b, user, pass, pushURL, goProURL] = created;
        self->createPending_ = false;
        // Stored before the stop check, because stopBroadcast() takes the ID from this property
        // and would otherwise find nothing to end.
        self->broadcast.set(b);
        if (self->stopRequested_) {
          // The screen closed while the server was creating it: end what was created
          // instead of leaving it open, and hand out no push address.
          self->stopBroadcast();
          return;
        }
        self->username_ = user;
        self->password_ = pass;
        self->bestPushURLString(pushURL);
        self->goProHelpURLString_ = goProURL;
        const auto& chosen = self->pushURLString.get();
        self->recordEvent(0, "success, pushURL = " + (chosen ? KWLRedactedPushURL(*chosen) : std::string("(null)")));
      },
      [self](const rx::Error& error) {
        self->createPending_ = false;
        // After a stop the failure goes unreported: there is no broadcast to end, and the user has
        // already left.
        if (self->stopRequested_) return;
        const std::string message = KWLNetworkingManager::errorMessage(error);
        // Status 400 closes the screen with the server's message; other failures only show it at
        // the top and leave the screen open.
        if (KWLNetworkingManager::statusCodeForError(error) == 400) {
          self->dismissSubject.sendNext(message);
        } else {
          self->showTopErrorMsgSubject.sendNext(message);
        }
      });
}

// An ordinary URL is published before this returns. For a ChinaNetCenter URL the property changes
// only later, after the manager has picked an address and the main queue has run the block.
void KWLBroadcastViewModel::bestPushURLString(const std::string& pushURL) {
  if (KWLChinaNetCenterManager::urlStringIsChinaNetCDN(pushURL)) {
    std::weak_ptr<KWLBroadcastViewModel> weak = weak_from_this();
    KWLChinaNetCenterManager::sharedInstance().selectBestPushURL(pushURL, [weak](const std::string& best) {
      // Properties are written on the main queue only, so the result is moved there whatever
      // thread delivers it. The weak pointer keeps a slow selection from prolonging the model's
      // life.
      foundation::mainQueue().async([weak, best] {
        if (auto self = weak.lock()) self->pushURLString.set(best);
      });
    });
  } else {
    pushURLString.set(pushURL);
  }
}

// Chains two requests: the update, then the start. startPending_ stays true from here until the
// start has answered, so a second tap in either phase gets error 1 through its own failure block.
// When the update fails, only `failure` is called and `started` is not.
void KWLBroadcastViewModel::updateBroadcastWithParameters(const foundation::Value& parameters,
                                                          std::function<void()> success,
                                                          std::function<void(const rx::Error&)> failure,
                                                          std::function<void(bool)> started) {
  checkMainQueue("updateBroadcastWithParameters");
  if (startPending_) {
    if (failure) failure(rx::Error("KWLBroadcastViewModel", 1, "start already pending"));
    return;
  }
  startPending_ = true;
  auto self = shared_from_this();
  Net::updateBroadcastWithParameters(parameters)
      .subscribe(
          [self, success, started](const std::shared_ptr<KWLBroadcast>& b) {
            // Replaced before startBroadcast(), which takes its ID from this reply's object.
            self->broadcast.set(b);
            if (success) success();
            self->startBroadcast(started);
            self->recordEvent(1, "success");
          },
          [self, failure](const rx::Error& error) {
            self->startPending_ = false;
            if (failure) failure(error);
            self->recordEvent(1, "fail, errorMsg = " + KWLNetworkingManager::errorMessage(error));
          });
}

void KWLBroadcastViewModel::startBroadcast(std::function<void(bool)> completion) {
  checkMainQueue("startBroadcast");
  auto self = shared_from_this();
  Net::startBroadcastByID(broadcastID())
      .subscribe(
          [self, completion](const net::HttpReply&) {
            // Cleared in both handlers; otherwise one failed start would make every later update
            // be refused as pending.
            self->startPending_ = false;
            auto source = self->source_.lock();
            // The screen may have gone, or its recorder stopped, during the request. In that case
            // nothing local is started, didStartBroadcast_ stays false and the caller gets false,
            // although the server answered with success.
            if (!source || !source->isRecorderActive()) {
              if (completion) completion(false);
              return;
            }
            self->didStartBroadcast_ = true;
            self->startPingBroadcast();
            source->startCollectInfo();
            self->readBroadcast();
            self->startBroadcastActivites();
            self->recordEvent(2, "success");
            if (completion) completion(true);
          },
          [self, completion](const rx::Error&) {
            self->startPending_ = false;
            if (completion) completion(false);
          });
}

void KWLBroadcastViewModel::readBroadcast() {
  auto self = shared_from_this();
  Net::readBroadcastByID(broadcastID()).subscribe([self](const KWLBroadcastTuple& reply) {
    // The reply's first element is the refreshed broadcast and its second the top sponsors; each
    // replaces the value held before.
    self->broadcast.set(std::get<0>(reply));
    self->topSponsors.set(std::get<1>(reply));
  });
}

// Neither outcome changes the model, hence the two empty handlers.
void KWLBroadcastViewModel::resumeBroadcast() {
  Net::resumeBroadcastByID(broadcastID()).subscribe([](const net::HttpReply&) {}, [](const rx::Error&) {});
}

void KWLBroadcastViewModel::stopBroadcast() {
  checkMainQueue("stopBroadcast");
  // Set ahead of the ID check: if the creation is still under way, its handler sees the flag and
  // calls this method again once the ID is known. Nothing resets it afterwards.
  stopRequested_ = true;
  if (!broadcastID()) {
    // Nothing to name yet: a creation under way is stopped when its reply arrives.
    if (!createPending_) foundation::logInfo(kLogName, "stopBroadcast with no broadcast: nothing to stop");
    return;
  }
  auto self = shared_from_this();
  // A program that ends meanwhile waits (bounded) for the server to hear the stop, so the
  // broadcast does not stay live there until its publisher is found gone.
  auto hold = ui::Termination::shared().hold("the broadcast's stop on the server");
  // Both handlers capture `hold` without using it, so that it lives until the request has
  // succeeded or failed.
  Net::stopBroadcastByID(broadcastID())
      .subscribe([self, hold](const std::shared_ptr<KWLBroadcast>&) { self->recordEvent(3, "success"); },
                 [self, hold](const rx::Error& error) {
                   self->recordEvent(3, "fail, errorMsg = " + KWLNetworkingManager::errorMessage(error));
                 });
}

void KWLBroadcastViewModel::startPingBroadcast() {
  checkMainQueue("startPingBroadcast");
  // Drops a timer from an earlier start, so that two never ping side by side.
  stopPingBroadcast();
  std::weak_ptr<KWLBroadcastViewModel> weak = weak_from_this();
  pingTimer_ = foundation::Timer::scheduled(
      foundation::seconds(kPingIntervalSeconds), true,
      [weak](foundation::Timer&) {
        if (auto self = weak.lock()) self->pingBroadcast();
      },
      foundation::RunLoopMode::Default, &foundation::RunLoop::main());
}

// The pointer is cleared as well as the timer invalidated, because isPinging() looks only at the
// pointer.
void KWLBroadcastViewModel::stopPingBroadcast() {
  if (pingTimer_) pingTimer_->invalidate();
  pingTimer_.reset();
}

void KWLBroadcastViewModel::pingBroadcast() {
  auto source = source_.lock();
  // Without a screen the ping still goes out, with an empty object in place of the statistics.
  foundation::Value info = source ? source->recorderKeyValues() : foundation::Value::object();
  auto self = shared_from_this();
  Net::pingBroadcastByID(broadcastID(), info)
      .subscribe(
          [self](const net::HttpReply&) {
            ++self->answeredPings_;
            self->stopPingFailTimer();
          },
                 [self](const rx::Error&) { self->startPingFailTimer(); });
}

void KWLBroadcastViewModel::startPingFailTimer() {
  checkMainQueue("startPingFailTimer");
  stopPingFailTimer();
  std::weak_ptr<KWLBroadcastViewModel> weak = weak_from_this();
  pingFailTimer_ = foundation::Timer::scheduled(
      foundation::seconds(kPingFailSeconds), false,
      [weak](foundation::Timer&) {
        if (auto self = weak.lock()) {
          // Cleared before the subject fires, so observers already see isPingFailTimerArmed() as
          // false. The empty message means the screen closes without a text.
          self->pingFailTimer_.reset();
          self->dismissSubject.sendNext(std::nullopt);
        }
      },
      foundation::RunLoopMode::Default, &foundation::RunLoop::main());
}

void KWLBroadcastViewModel::stopPingFailTimer() {
  if (pingFailTimer_) pingFailTimer_->invalidate();
  pingFailTimer_.reset();
}

// Created on first use and not in the constructor, where weak_from_this() would still be empty and
// the poller would have no delegate.
const std::shared_ptr<KWLBroadcastActivities>& KWLBroadcastViewModel::broadcastActivities() {
  if (!broadcastActivities_) {
    broadcastActivities_ = KWLBroadcastActivities::make();
    broadcastActivities_->setDelegate(weak_from_this());
  }
  return broadcastActivities_;
}

// Without an ID no poller is even created.
void KWLBroadcastViewModel::startBroadcastActivites() {
  if (auto id = broadcastID()) broadcastActivities()->broadcastActiveitiesStart(*id);
}

void KWLBroadcastViewModel::stopBroadcastActivites() {
  if (broadcastActivities_) broadcastActivities_->broadcastActiveitiesEnd();
}

void KWLBroadcastViewModel::broadcastActivitiesLike(const foundation::Value& colorNumber) {
  // Copies the value into a shared constant, so observers can keep it after the caller's reference
  // has ended.
  receiveLikeSubject.sendNext(std::make_shared<const foundation::Value>(colorNumber));
}

void KWLBroadcastViewModel::broadcastActivitiesComment(const std::shared_ptr<KWLCommentModel>& comment) {
  receiveCommentSubject.sendNext(comment);
}

void KWLBroadcastViewModel::broadcastActivitiesGiftDanmakuTask(const std::shared_ptr<KWLGiftComboTask>& task) {
  receiveGiftDanmakuSubject.sendNext(task);
}

// A null update, a broadcast that is not live and one whose live state is unknown all close the
// screen, and `broadcast` then keeps its last live value. For a live one the count becomes text:
// 12 gives "12", while an unknown count clears the string instead of showing 0.
void KWLBroadcastViewModel::broadcastActivitiesUpdateBroadcast(const std::shared_ptr<KWLBroadcast>& updated) {
  if (updated && updated->isLive().value_or(false)) {
    broadcast.set(updated);
    const auto watching = updated->watching();
    watchingCountStr.set(watching ? std::optional<std::string>(std::to_string(*watching)) : std::nullopt);
  } else {
    dismissSubject.sendNext(std::nullopt);
  }
}
