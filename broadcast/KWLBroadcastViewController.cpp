/*
 * Runs a live broadcast from camera preview to close. A push URL from the view model builds the
 * recorder; its state codes come back through streamingStateChanged to handleState, which starts
 * the stream, updates the view model, and reconnects or ends the capture. The options' start goes
 * to the server separately, so stream and broadcast can become live in either order. Restarts,
 * resumes and reconnects go through whenRecorderStopped, so a start normally follows a finished
 * stop. stopLive sets the exit flags that turn later starts and retries away.
 */
#include "broadcast/KWLBroadcastViewController.h"

#include <chrono>
#include <thread>

#include "app/core/KWLShellHooks.h"
#include "app/core/KWLUtility.h"
#include "app/core/UIDevice+KWLAdditions.h"
#include "app/ui/KWLBaseNavigationController.h"
#include "broadcast/KWLBroadcastFinishedController.h"
#include "broadcast/KWLBroadcastOptionViewController.h"
#include "broadcast/KWLBroadcastPreviewView.h"
#include "broadcast/KWLBroadcastViewModel.h"
#include "broadcast/KWLPreciousGiftScreenshot.h"
#include "broadcast/overlay/KWLBroadcastContainerViewController.h"
#include "models/app/KWLBroadcast.h"
#include "models/app/KWLUser.h"
#include "models/settings/KWLSettings.h"
#include "network/KWLCDNManager.h"
#include "network/KWLNetworkingManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/media/gl/GPUProcessingContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Termination.h"
#include "platform/ui/TopBarMessage.h"
#include "platform/ui/Window.h"
#include "sharing/KWLShareActivityViewController.h"
#include "sharing/KWLShareHelper.h"
#include "streaming/KWLNewRelicRecorderEvent.h"
#include "streaming/KWLRecorderStatistics.h"
#include "streaming/KWLRecorderStatisticsServices.h"
#include "streaming/Recorder.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "streaming/filters/CameraFocusManager.h"

namespace {
constexpr const char* kLogName = "KWLBroadcastViewController";
// The waits for the recorder to stop: polled off the main queue.
constexpr auto kStopPollPause = std::chrono::milliseconds(50);
constexpr int kStopPolls = 200;  // 10 s

// The static lives inside the function and is returned by reference, so the setter below assigns
// the same pointer that initRecorderWithPushURLString reads. It stays null until someone sets it.
std::shared_ptr<RecorderEnvironment>& defaultEnvironment() {
  static std::shared_ptr<RecorderEnvironment> environment;
  return environment;
}
}  // namespace

// Takes effect for recorders built afterwards: the environment is looked up when a push URL
// arrives, not when the screen is created.
void KWLBroadcastViewController::setDefaultRecorderEnvironment(std::shared_ptr<RecorderEnvironment> environment) {
  defaultEnvironment() = std::move(environment);
}

KWLBroadcastViewController::KWLBroadcastViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel)
    : viewModel_(std::move(viewModel)) {}

// The bindings go first so that no view model signal reaches a half-destroyed screen. The session
// is ended here only when endCapture has not done it already.
KWLBroadcastViewController::~KWLBroadcastViewController() {
  bindings_.dispose();
  if (networkWatch_) networkWatch_->stop();
  if (recorderStatistics_) recorderStatistics_->stop();
  if (recorder_ && !endedSession_) recorder_->endSession();
}

// Relies on shared_from_this, so it must not be used in the constructor or destructor, where no
// shared owner exists and the call throws.
std::shared_ptr<KWLBroadcastViewController> KWLBroadcastViewController::self() {
  return std::static_pointer_cast<KWLBroadcastViewController>(shared_from_this());
}

void KWLBroadcastViewController::setRecorderEnvironment(std::shared_ptr<RecorderEnvironment> environment) {
  environment_ = std::move(environment);
}

// A known preferred resolution overrides the network's rate: 720 on cellular gives {4, 1048576}.
// With no preference the network decides: status 1 gives {2, 512000}, status 2 gives {2, 716800}.
// An unlisted preference such as 360 is treated like none.
std::pair<std::int32_t, std::int64_t> KWLBroadcastViewController::recorderSettings(
    std::int32_t networkStatus, std::optional<std::int64_t> preferredResolution) {
  // Every status but 1 takes the Wi-Fi rate, including -1 (no report yet) and 0 (no network).
  const std::int64_t networkRate = networkStatus == 1 ? kCellularBitRate : kWifiBitRate;
  if (!preferredResolution) return {2, networkRate};
  switch (*preferredResolution) {
    case 480: return {3, 512000};
    case 720: return {4, 1048576};
    case 1080: return {5, 4194304};
    default: return {2, networkRate};
  }
}

// Builds the view stack from the bottom up: preview, carrier, hidden room overlay, options. The
// order matters because the overlay is placed relative to the carrier and the options have to end
// up on top.
void KWLBroadcastViewController::viewDidLoad() {
  KWLBaseViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::blackColor());
  const ui::Rect bounds = view()->bounds();

  preview_ = KWLBroadcastPreviewView::make(bounds, 360, 640);
  view()->insertSubview(preview_, 0);
  carrier_ = std::make_shared<ui::View>(bounds);
  // The carrier ignores touches while the options are up. broadcastOptionVC turns them on once the
  // options are gone, and from then on the taps on the picture work.
  carrier_->setUserInteractionEnabled(false);
  view()->insertSubviewAbove(carrier_, preview_.get());
  installRoomOverlay();

  addOptions(bounds);

  viewModel_->setBroadcastViewController(std::static_pointer_cast<KWLBroadcastPublishSource>(self()));
  bindViewModel();

  std::weak_ptr<KWLBroadcastViewController> weak = self();
  // A watch handed in through setNetworkWatch wins over the services' one. The factory itself may
  // be unset, and the screen then runs without reachability reports.
  if (!networkWatch_ && KWLRecorderStatisticsServices::shared().makeNetworkWatch) {
    networkWatch_ = KWLRecorderStatisticsServices::shared().makeNetworkWatch();
  }
  // -1 means "no report yet", so the first report is stored as the starting point and does not
  // restart the stream.
  networkStatus_ = -1;
  if (networkWatch_) {
    networkWatch_->start([weak](int status) {
      // The report is moved to the main queue before the weak pointer is locked, so the screen's
      // state is touched there and a report that outlives the screen is dropped.
      foundation::mainQueue().async([weak, status] {
        if (auto s = weak.lock()) s->reachabilityStates(status);
      });
    });
  }
  auto& center = foundation::NotificationCenter::defaultCenter();
  observers_.push_back(center.addObserver(ui::kApplicationDidEnterBackgroundNotification, [weak](const auto&) {
    if (auto s = weak.lock()) s->kwl_applicationDidEnterBackground();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationDidBecomeActiveNotification, [weak](const auto&) {
    if (auto s = weak.lock()) s->kwl_applicationDidBecomeActive();
  }));
  observers_.push_back(center.addObserver(ui::kApplicationWillTerminateNotification, [weak](const auto&) {
    if (auto s = weak.lock()) s->kwl_applicationWillTerminate();
  }));

  viewModel_->setActive(true);
  didExitRecorder_ = false;
}

void KWLBroadcastViewController::viewWillAppear(bool animated) {
  KWLBaseViewController::viewWillAppear(animated);
  // Full screen: the navigation controller it is presented in keeps its bar hidden here.
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

// The chat groups are handed over here, once, so setChatGroupArray has to be called before the
// view loads for the options to get them.
void KWLBroadcastViewController::addOptions(const ui::Rect& bounds) {
  // The options are the root of a navigation controller of their own, which pushes the
  // chat-group chooser over the preview.
  options_ = std::make_shared<KWLBroadcastOptionViewController>(viewModel_);
  options_->setDelegate(std::static_pointer_cast<KWLBroadcastOptionViewControllerDelegate>(self()));
  options_->setChatGroupArray(chatGroups_.value_or(std::vector<std::shared_ptr<KWLChatGroup>>{}));
  auto holder = std::make_shared<KWLBaseNavigationController>(options_);
  holder->setNavigationBarHidden(true, false);
  addChildViewController(holder);
  holder->view()->setFrame(bounds);
  holder->view()->setBackgroundColor(ui::Color::clearColor());  // the preview shows through
  view()->addSubview(holder->view());
}

// The subscriptions hold the screen weakly: the screen owns the view model and the bindings, so a
// strong capture could keep the screen alive for good.
void KWLBroadcastViewController::bindViewModel() {
  std::weak_ptr<KWLBroadcastViewController> weak = self();
  bindings_.add(viewModel_->pushURLString.signal().subscribe([weak](const std::optional<std::string>& url) {
    auto s = weak.lock();
    if (!s || !url) return;
    // The user name and password are read at the moment the URL arrives, so the view model must
    // have them ready before it publishes the URL.
    s->initRecorderWithPushURLString(*url, s->viewModel_->username(), s->viewModel_->password());
  }));
  bindings_.add(viewModel_->dismissSubject.signal().subscribe([weak](const std::optional<std::string>& message) {
    auto s = weak.lock();
    if (!s) return;
    // The alert comes before dismiss and does not depend on it: a second message is still shown
    // although dismiss then does nothing.
    if (message && !message->empty()) s->showAlertWithInfo(*message);
    s->dismiss();
  }));
  bindings_.add(viewModel_->mute.signal().subscribe([weak](bool muted) {
    auto s = weak.lock();
    if (s && s->recorder_) s->recorder_->mute(muted);
  }));
  bindings_.add(viewModel_->showTopErrorMsgSubject.signal().subscribe([weak](const std::string& text) {
    auto s = weak.lock();
    if (!s) return;
    ui::TopBarMessageOptions options;
    options.offsetY = 0;
    ui::TopBarMessage::show(*s->view(), text, options);
  }));
}

// Can run more than once: each new push URL replaces the recorder and its statistics, while the
// preview, the carrier and the double tap are kept.
void KWLBroadcastViewController::initRecorderWithPushURLString(const std::string& pushURL, const std::string& username,
                                                               const std::string& password) {
  // A push URL that arrives after the close must not open the camera again.
  if (didExitRecorder_) return;
  std::optional<std::int64_t> preferred;
  if (auto user = KWLUtility::currentUser(); user && user->settingsJson()) {
    preferred = user->settingsJson()->preferredRecordingResolution();
  }
  const auto [frameSize, bitRate] = recorderSettings(networkStatus_, preferred);
  // The screen's own environment comes first, then the shared default, then a default-constructed
  // one.
  const auto& given = environment_ ? environment_ : defaultEnvironment();
  // Works on a copy, so turning the filter off for this recorder leaves the shared environment
  // unchanged for others.
  RecorderEnvironment environment = given ? *given : RecorderEnvironment{};
  // The device models that cannot afford the beauty filter preview and broadcast the plain
  // camera.
  if (kwl_isIphone4OrIphone4S() || kwl_isIphone5Or5C()) environment.filterAllowed = false;
  if (recorder_) recorder_->endSession();  // the new recorder replaces the old one
  recorder_ = Recorder::initFilterWithServer(
      pushURL, username, password, preview_->gpuInput(), carrier_, false,
      std::static_pointer_cast<StreamingCallbackListener>(self()), true, false, frameSize, 44100.0f, bitRate, 50, 25,
      true, true, std::move(environment));
  // The factory can return null. The methods that use recorder_ check it, so the screen then goes
  // on without a stream.
  if (!recorder_) return;
  didRecorderInit_ = true;
  recorder_->addTapToFocusFeatureWithManager(std::make_shared<CameraFocusManager>());
  // Made once, since the carrier outlives a replaced recorder. A second recognizer would switch
  // the camera twice for one double tap, leaving it where it was.
  if (!switchCameraTap_) {
    std::weak_ptr<KWLBroadcastViewController> weak = self();
    switchCameraTap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
      auto s = weak.lock();
      if (s && g.state() == ui::GestureState::Ended) s->switchCamera(!s->viewModel_->cameraFront.get());
    });
    switchCameraTap_->setNumberOfTapsRequired(2);
    // The focus tap on the same picture takes the first tap; the double tap still counts it.
    switchCameraTap_->shouldRecognizeSimultaneously = [](ui::GestureRecognizer&, ui::GestureRecognizer&) {
      return true;
    };
    carrier_->addGestureRecognizer(switchCameraTap_);
  }
  recorderStatistics_ = std::make_shared<KWLRecorderStatistics>(pushURL);
  recorder_->addRecorderStatistics(recorderStatistics_);
  KWLCDNManager::sharedInstance().updatePushURLString(pushURL);
}

// Starts off the main queue. The exit flag is tested twice: here, and again when the block runs,
// because a close can come in between.
void KWLBroadcastViewController::startStreamer() {
  if (!recorder_ || exiting_->load()) return;
  // A queued start does not keep a replaced recorder alive. If the recorder is gone by then,
  // nothing starts.
  std::weak_ptr<Recorder> weak = recorder_;
  // The block holds the atomic flag itself, so it can read it without the screen and without
  // touching the main queue's didExitRecorder_.
  auto exiting = exiting_;
  foundation::globalQueue().async([weak, exiting] {
    // A close that came first cancels the start.
    if (exiting->load()) return;
    if (auto r = weak.lock()) r->start();
  });
}

void KWLBroadcastViewController::stopStreamer() {
  if (recorder_) recorder_->stop();
}

// Follows the recorder that was current at the call; a missing or released one counts as stopped.
// After 200 polls of 50 ms, about 10 s, `then` runs anyway, so it must not take the stop for
// granted. It does not run if the screen is gone by then.
void KWLBroadcastViewController::whenRecorderStopped(std::function<void()> then) {
  std::weak_ptr<Recorder> weak = recorder_;
  std::weak_ptr<KWLBroadcastViewController> weakSelf = self();
  foundation::globalQueue().async([weak, weakSelf, then] {
    for (int i = 0; i < kStopPolls; ++i) {
      auto r = weak.lock();
      if (!r || r->isStoppped()) break;
      // Let go before sleeping, so the wait does not keep a recorder alive that its owner has
      // dropped.
      r.reset();
      std::this_thread::sleep_for(kStopPollPause);
    }
    foundation::mainQueue().async([weakSelf, then] {
      if (weakSelf.lock()) then();
    });
  });
}

// Acts only in state 3, which handleState sets on code 7. In the other states the call does
// nothing.
void KWLBroadcastViewController::restartStreamer() {
  if (!didRecorderInit_ || broadcastState_ != 3 || didExitRecorder_) return;
  // Set before the stop, so that the code 6 it causes is not taken for a lost connection and does
  // not schedule a reconnect as well.
  deliberateStop_ = true;
  stopStreamer();
  std::weak_ptr<KWLBroadcastViewController> weak = self();
  whenRecorderStopped([weak] {
    auto s = weak.lock();
    if (!s || !s->recorder_ || s->didExitRecorder_) return;
    // Reads the status when the wait is over. reachabilityStates stores the new status after
    // calling restartStreamer, but this block reaches the main queue later and so sees the new
    // value.
    s->recorder_->setVideoBitrate(s->networkStatus_ == 2 ? kWifiBitRate : kCellularBitRate);
    s->startStreamer();
  });
}

// Restarts only on a real change after the first report. -1 to 2 just stores the status; 2 to 1
// restarts and sends event 7; 2 to 2 does nothing. 1 to 0 to 1 restarts on the return, because 0
// was stored in between.
void KWLBroadcastViewController::reachabilityStates(int status) {
  const int previous = networkStatus_;
  switch (status) {
    case 0:
      networkStatus_ = 0;
      KWLNewRelicRecorderEvent::sendEvent(6, std::nullopt);
      break;
    case 1:
    case 2:
      if (previous != -1 && previous != status) {
        restartStreamer();
        KWLNewRelicRecorderEvent::sendEvent(status == 1 ? 7 : 8, std::nullopt);
      }
      networkStatus_ = status;
      break;
    default:
      break;
  }
}

void KWLBroadcastViewController::kwl_applicationDidEnterBackground() {
  // State 4 marks the background: a code 6 that arrives now counts as deliberate, and the next
  // activation knows it has a stream to resume.
  broadcastState_ = 4;
  KWLNewRelicRecorderEvent::sendEvent(4, std::nullopt);
}

void KWLBroadcastViewController::kwl_applicationDidBecomeActive() {
  KWLNewRelicRecorderEvent::sendEvent(5, std::nullopt);
  // The app also becomes active without having been in the background, and the stream must not be
  // started again then.
  if (broadcastState_ != 4) return;
  // State 5 covers the resume: a late code 6 from the background stop is still treated as
  // deliberate. Code 4 sets the state back to 0 when the stream is up.
  broadcastState_ = 5;
  std::weak_ptr<KWLBroadcastViewController> weak = self();
  whenRecorderStopped([weak] {
    if (auto s = weak.lock()) s->startStreamer();
  });
}

void KWLBroadcastViewController::streamingStateChanged(std::int32_t code, const std::string&) {
  // Uses weak_from_this instead of self() because a report may arrive while the screen is being
  // destroyed; this gives an empty pointer where self() would throw.
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  foundation::mainQueue().async([weak, code] {
    if (auto s = std::static_pointer_cast<KWLBroadcastViewController>(weak.lock())) s->handleState(code);
  });
}

// Reacts to the recorder's codes: 2 starts the stream, 4 means it is up, 6 that it stopped, 7 puts
// the screen in state 3. The view model gets the code first, even one that is ignored here.
void KWLBroadcastViewController::handleState(std::int32_t code) {
  viewModel_->steamingState.set(code);
  switch (code) {
    case 2:
      startStreamer();
      break;
    case 4:
      if (didExitRecorder_) {
        // The code 6 that follows this stop takes the exit branch below, which ends the capture if
        // that is still to be done.
        stopStreamer();  // a start that raced the close
        break;
      }
      broadcastState_ = 0;
      // A stream that came up clears the back-off, so the next loss waits 2 s again and has all
      // its attempts.
      reconnectAttempts_ = 0;
      configurationRefused_ = false;
      // If the stream is up before the server has started the broadcast, no text is set here;
      // broadcastOptionVC sets it when the server answers.
      if (viewModel_->didStartBroadcast()) {
        viewModel_->topInfoArray.set({KWLUtility::KWLLocalizedString("你正在直播")});
        viewModel_->startPingBroadcast();
      }
      break;
    case 6: {
      // After a refused configuration the error's text stays: the connection was never lost.
      if (!configurationRefused_) viewModel_->topInfoArray.set({KWLUtility::KWLLocalizedString("你掉线了")});
      viewModel_->stopPingBroadcast();
      // After a close this report is the signal that streaming has ended and the capture can go.
      // Nothing is reconnected.
      if (didExitRecorder_) {
        endCapture();
        break;
      }
      // Read before the flag is cleared on the next line: one request excuses one stop, and a
      // later loss counts as a loss again.
      const bool deliberate = deliberateStop_ || broadcastState_ == 4 || broadcastState_ == 5;
      deliberateStop_ = false;
      // A stop nobody asked for (lost packets, a closed connection): no pings go out any
      // more, so arm the close timer and bring the stream back with a growing pause; the
      // pings of a stream that comes back disarm the timer.
      if (!deliberate) {
        if (viewModel_->didStartBroadcast()) viewModel_->startPingFailTimer();
        // A configuration the encoder refused is refused again: no retry.
        if (!configurationRefused_) scheduleReconnect();
      }
      break;
    }
    case 7:
      broadcastState_ = 3;
      break;
    case 8:
      // The server closed the connection; the stop that follows (code 6) brings it back.
      break;
    default:
      break;
  }
}

// At most one retry is pending, and at most five are made until a stream comes up. The pauses are
// 2, 3, 4.5, 6.75 and 10.125 s.
void KWLBroadcastViewController::scheduleReconnect() {
  if (reconnectScheduled_ || reconnectAttempts_ >= kMaxReconnectAttempts) return;
  double delay = kFirstReconnectDelaySeconds;
  // Uses the count before it is raised: with 2 attempts behind it, the delay is 2 x 1.5 x 1.5 =
  // 4.5 s.
  for (int i = 0; i < reconnectAttempts_; ++i) delay *= kReconnectGrowth;
  ++reconnectAttempts_;
  reconnectScheduled_ = true;
  std::weak_ptr<KWLBroadcastViewController> weak = self();
  foundation::mainQueue().after(foundation::seconds(delay), [weak] {
    auto s = weak.lock();
    if (!s) return;
    // Cleared before the checks, so that a later loss can schedule again whatever happens to this
    // attempt.
    s->reconnectScheduled_ = false;
    if (s->didExitRecorder_ || !s->recorder_) return;
    std::weak_ptr<KWLBroadcastViewController> again = s;
    s->whenRecorderStopped([again] {
      if (auto t = again.lock()) t->startStreamer();
    });
  });
}

void KWLBroadcastViewController::streamingErrorWithMessage(std::int32_t code, const std::string& message) {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  foundation::mainQueue().async([weak, code, message] {
    if (auto s = std::static_pointer_cast<KWLBroadcastViewController>(weak.lock())) {
      // Set on the main queue like the state reports, so an error reported before its stop is
      // already known when handleState gets code 6.
      if (code == 4) s->configurationRefused_ = true;
      s->viewModel_->topInfoArray.set({KWLUtility::KWLLocalizedString(message)});
    }
  });
}

// 0 makes the GoPro available, 1 and 2 turn its live state on and off, and -1 clears both. The
// options are checked for null because they are released once the broadcast has started.
void KWLBroadcastViewController::goproStateChanged(std::int32_t state) {
  std::weak_ptr<ui::Responder> weak = weak_from_this();
  foundation::mainQueue().async([weak, state] {
    auto s = std::static_pointer_cast<KWLBroadcastViewController>(weak.lock());
    if (!s) return;
    if (state == 0) {
      s->viewModel_->goProEnable.set(true);
      if (s->overlay_) s->overlay_->enableGoPro(true);
      if (s->options_) s->options_->frontCameraUISelected(true);
    }
    if (state == 1) s->viewModel_->goProLiving.set(true);
    if (state == 2) s->viewModel_->goProLiving.set(false);
    if (state == -1) {
      s->viewModel_->goProEnable.set(false);
      s->viewModel_->goProLiving.set(false);
      if (s->overlay_) s->overlay_->enableGoPro(false);
    }
  });
}

bool KWLBroadcastViewController::isRecorderActive() const { return recorder_ && recorder_->active(); }

foundation::Value KWLBroadcastViewController::recorderKeyValues() {
  // Before the first recorder there are no statistics, and callers get an empty object.
  return recorderStatistics_ ? recorderStatistics_->recorderKeyValues() : foundation::Value::object();
}

void KWLBroadcastViewController::startCollectInfo() {
  if (recorderStatistics_) recorderStatistics_->startCollectInfo();
}

void KWLBroadcastViewController::broadcastOptionVC(KWLBroadcastOptionViewController&,
                                                   const foundation::Value& parameters, unsigned shareType) {
  std::weak_ptr<KWLBroadcastViewController> weak = self();
  // Shared by the two ways a start can fail, a request error and an answer of false. Both show the
  // message and tell the options, which stay on screen.
  auto failed = [weak](const std::string& message) {
    auto s = weak.lock();
    if (!s) return;
    ui::TopBarMessageOptions options;
    options.offsetY = 0;
    ui::TopBarMessage::show(*s->view(), message, options);
    if (s->options_) s->options_->startDidFail();
  };
  viewModel_->updateBroadcastWithParameters(
      parameters, {},
      [failed](const rx::Error& error) { failed(KWLNetworkingManager::errorMessage(error)); },
      [weak, failed, shareType](bool started) {
        auto s = weak.lock();
        if (!s) return;
        if (!started) {
          failed(KWLUtility::KWLLocalizedString("开播失败，请重试"));
          return;
        }
        // Live only now that both the stream and the server start succeeded.
        if (s->recorder_ && s->recorder_->state() == Recorder::Streaming) {
          s->viewModel_->topInfoArray.set({KWLUtility::KWLLocalizedString("你正在直播")});
        }
        foundation::NotificationCenter::defaultCenter().post("KWLBroadcastStartNotification");
        // The overlay is uncovered beneath the options before they are hidden, so the room is
        // already there when they go.
        s->showRoomOverlay();
        if (!s->options_) return;
        s->options_->hideOptionViewControllerCompletion([weak, shareType] {
          auto t = weak.lock();
          if (!t) return;
          // Released in the completion, not earlier, since the options are still in use while they
          // hide.
          t->options_.reset();
          t->carrier_->setUserInteractionEnabled(true);
          // The network chosen on the options screen gets the live broadcast.
          if (auto broadcast = t->viewModel_->broadcast.get()) {
            KWLShareHelper::shareInstance().shareContent(broadcast->shareKvs(), shareType, t);
          }
        });
      });
}

void KWLBroadcastViewController::broadcastOptionVCSwitchCamera(KWLBroadcastOptionViewController&, bool front) {
  switchCamera(front);
}

// The view model's camera state follows the result, not the request: a failed switch leaves it as
// it was. Without a recorder the request is dropped.
void KWLBroadcastViewController::switchCamera(bool front) {
  if (!recorder_) return;
  std::weak_ptr<KWLBroadcastViewController> weak = self();
  recorder_->useFrontCamera(front, [weak, front](bool ok) {
    foundation::mainQueue().async([weak, ok, front] {
      // The camera asked for is the one in use: two quick requests cannot leave the state
      // the other way round from the camera.
      auto s = weak.lock();
      if (s && ok) s->viewModel_->cameraFront.set(front);
    });
  });
}

void KWLBroadcastViewController::showAlertWithInfo(const std::string& info) {
  ui::AlertView::alert("", info, {}, KWLUtility::KWLLocalizedString("知道了"), {})->show();
}

// Ends the session once, however many paths ask for it: the stop report, stopLive and the
// program's end. The destructor reads the same flag.
void KWLBroadcastViewController::endCapture() {
  if (endedSession_ || !recorder_) return;
  endedSession_ = true;
  recorder_->endSession();
}

// Statistics, activities, pings and the close timer stop first, so none of them reacts to the
// stream going down. The result tells dismiss whether this call did the closing.
bool KWLBroadcastViewController::stopLive() {
  if (didExitRecorder_) return false;
  if (recorderStatistics_) recorderStatistics_->stop();
  viewModel_->stopBroadcastActivites();
  viewModel_->stopPingBroadcast();
  viewModel_->stopPingFailTimer();
  // Both flags are set before the recorder is stopped: the code 6 that follows then ends the
  // capture instead of reconnecting, and a start still queued gives up.
  didExitRecorder_ = true;
  exiting_->store(true);
  if (recorder_ && recorder_->state() == Recorder::Streaming) {
    stopStreamer();  // the capture ends when the recorder reports it stopped
  } else if (recorder_) {
    // Preparing or never started: nothing more will be sent, end the capture now.
    stopStreamer();
    endCapture();
  }
  viewModel_->stopBroadcast();
  return true;
}

void KWLBroadcastViewController::kwl_applicationWillTerminate() {
  // The program ends as the close button ends the broadcast, without the finish screen; it
  // waits until the recorder has stopped, the capture has ended and the GPU queue has run
  // what the camera's last frames put on it, since those threads use what the process tears
  // down after main. The server's stop holds the end on its own (the view model's call).
  auto hold = ui::Termination::shared().hold("the live broadcast's recorder");
  stopLive();
  // Runs even when the broadcast was closed before, as the recorder may still be stopping. The
  // closures carry the hold along until the GPU queue has been drained.
  whenRecorderStopped([weak = std::weak_ptr<KWLBroadcastViewController>(self()), hold] {
    // Does nothing when the stop report has already ended the capture; otherwise it is ended here,
    // before the drain.
    if (auto s = weak.lock()) s->endCapture();
    foundation::globalQueue().async([hold] { media::GPUProcessingContext::drainSharedQueue(); });
  });
}

// Repeated calls end at the first line, so the finish screen is presented at most once.
void KWLBroadcastViewController::dismiss() {
  if (!stopLive()) return;
  // The completion gets the view model and the picture themselves, not the screen, which may be
  // gone when it runs.
  auto viewModel = viewModel_;
  auto lastPicture = preview_ ? preview_->image() : nullptr;  // the finish screen's backdrop
  KWLShellHooks::dismissAllVideoPlayers([viewModel, lastPicture] {
    // Closing from the options, before the broadcast has started, leads to no finish screen.
    if (!viewModel->didStartBroadcast()) return;
    auto finished = std::make_shared<KWLBroadcastFinishedController>(viewModel->broadcast.get());
    finished->setLastPicture(lastPicture);
    auto* window = ui::Application::shared().keyWindow();
    // The root controller presents the finish screen because this one is being dismissed.
    auto root = window ? window->rootViewController() : nullptr;
    if (root) root->presentViewController(finished, true);
  });
}

// Needs the carrier to be in the view tree already. The overlay is built with the screen but stays
// hidden until showRoomOverlay.
void KWLBroadcastViewController::installRoomOverlay() {
  overlay_ = KWLBroadcastContainerViewController::initWithViewModel(viewModel_);
  std::weak_ptr<KWLBroadcastViewController> weak = self();
  // Kind 1 switches to the other camera; kind 2 closes the detail view and then opens sharing. The
  // closure is stored in the overlay, which this screen owns, so it holds the screen weakly.
  overlay_->setDetailButtonTouchDown([weak](unsigned long kind, bool) {
    auto s = weak.lock();
    if (!s) return;
    if (kind == 1) s->switchCamera(!s->viewModel_->cameraFront.get());
    if (kind == 2) {
      if (s->overlay_) s->overlay_->dismissBroadcastDetailView();
      KWLShareActivityViewController::showInViewController(s, s->viewModel_->broadcast.get());
    }
  });
  addChildViewController(overlay_);
  overlay_->view()->setFrame(view()->bounds());
  overlay_->view()->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view()->insertSubviewAbove(overlay_->view(), carrier_.get());
  overlay_->view()->setHidden(true);
  preciousGiftScreenshot_ = KWLPreciousGiftScreenshot::observe(overlay_->commentViewController());
}

void KWLBroadcastViewController::showRoomOverlay() {
  if (!overlay_) return;
  overlay_->view()->setHidden(false);
  overlay_->hideCloseButton(false);
  overlay_->showSwitchCameraTipAnimation();
}
