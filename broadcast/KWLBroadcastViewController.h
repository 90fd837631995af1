#pragma once
// The broadcaster's live screen, presented by the root tab bar with a view model and the
// chat groups chosen for the broadcast's announcement. It shows the camera preview in the
// view tree, hosts the pre-broadcast options, builds the recorder once the view model has a
// push URL and publishes as soon as the recorder is ready, starts the broadcast on the
// server from the options' start, turns the recorder's reports into the top texts and the
// view model's state, brings the stream back after network changes, a lost connection
// (bounded back-off: 2 s growing 1.5x, then the view model's 25 s close timer) and the
// background, and closes: server stop, capture ended in every state, finish screen when
// the broadcast had started.
//
// Main queue only; the recorder reports from its own queues and each report is moved to
// the main queue before it touches any state.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/ui/KWLBaseViewController.h"
#include "broadcast/KWLBroadcastOptionViewControllerDelegate.h"
#include "broadcast/KWLBroadcastPublishSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/rx/Disposable.h"
#include "platform/ui/Geometry.h"
#include "streaming/StreamingCallbackListener.h"

namespace ui {
class TapGestureRecognizer;
class View;
}

class KWLBroadcastContainerViewController;
class KWLBroadcastOptionViewController;
class KWLBroadcastPreviewView;
class KWLBroadcastViewModel;
class KWLChatGroup;
class KWLNetworkWatch;
class KWLPreciousGiftScreenshot;
class KWLRecorderStatistics;
class Recorder;
struct RecorderEnvironment;

class KWLBroadcastViewController : public KWLBaseViewController,
                                   public StreamingCallbackListener,
                                   public KWLBroadcastPublishSource,
                                   public KWLBroadcastOptionViewControllerDelegate {
 public:
  static constexpr std::int64_t kCellularBitRate = 512000;
  static constexpr std::int64_t kWifiBitRate = 716800;
  static constexpr double kFirstReconnectDelaySeconds = 2.0;
  static constexpr double kReconnectGrowth = 1.5;
  static constexpr int kMaxReconnectAttempts = 5;

  explicit KWLBroadcastViewController(std::shared_ptr<KWLBroadcastViewModel> viewModel);
  ~KWLBroadcastViewController() override;

  const std::shared_ptr<KWLBroadcastViewModel>& viewModel() const { return viewModel_; }
  void setChatGroupArray(std::optional<std::vector<std::shared_ptr<KWLChatGroup>>> groups) {
    chatGroups_ = std::move(groups);
  }
  const std::optional<std::vector<std::shared_ptr<KWLChatGroup>>>& chatGroupArray() const { return chatGroups_; }

  // Where the recorder looks around it and how reachability is watched; set before the
  // view loads (tests pass scripted ones). Defaults: the production environment and the
  // statistics services' watch.
  void setRecorderEnvironment(std::shared_ptr<RecorderEnvironment> environment);
  void setNetworkWatch(std::shared_ptr<KWLNetworkWatch> watch) { networkWatch_ = std::move(watch); }
  // The environment of screens given none, such as the one the root tab bar opens (tests
  // that go through the tab bar keep the recorder from looking for a GoPro). Null: the
  // production environment.
  static void setDefaultRecorderEnvironment(std::shared_ptr<RecorderEnvironment> environment);

  // Frame size code and bit rate for the network kind (1 cellular) and the user's
  // preferred resolution (480, 720, 1080; anything else keeps frame size 2).
  static std::pair<std::int32_t, std::int64_t> recorderSettings(std::int32_t networkStatus,
                                                                std::optional<std::int64_t> preferredResolution);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  const std::shared_ptr<Recorder>& recorder() const { return recorder_; }
  const std::shared_ptr<KWLRecorderStatistics>& recorderStatistics() const { return recorderStatistics_; }
  const std::shared_ptr<KWLBroadcastOptionViewController>& optionViewController() const { return options_; }
  const std::shared_ptr<KWLBroadcastPreviewView>& previewView() const { return preview_; }
  const std::shared_ptr<ui::View>& carrierView() const { return carrier_; }
  // The room overlay above the preview: hidden until the broadcast has started.
  const std::shared_ptr<KWLBroadcastContainerViewController>& roomOverlay() const { return overlay_; }
  bool didRecorderInit() const { return didRecorderInit_; }
  bool didExitRecorder() const { return didExitRecorder_; }
  std::int32_t broadcastState() const { return broadcastState_; }
  int reconnectAttempts() const { return reconnectAttempts_; }
  // The capture was ended (on close).
  bool didEndSession() const { return endedSession_; }

  void initRecorderWithPushURLString(const std::string& pushURL, const std::string& username,
                                     const std::string& password);
  void startStreamer();
  void stopStreamer();
  void restartStreamer();
  void switchCamera(bool front);
  void showAlertWithInfo(const std::string& info);
  void dismiss();
  // A reachability report: 0 none, 1 cellular, 2 Wi-Fi.
  void reachabilityStates(int status);
  void kwl_applicationDidEnterBackground();
  void kwl_applicationDidBecomeActive();
  // The program is ending: the broadcast stops as the close button stops it (no finish
  // screen), and the end is held until the recorder, the capture and the GPU work stopped.
  void kwl_applicationWillTerminate();

  // StreamingCallbackListener (any thread)
  void streamingStateChanged(std::int32_t code, const std::string& message) override;
  void streamingErrorWithMessage(std::int32_t code, const std::string& message) override;
  void goproStateChanged(std::int32_t state) override;

  // KWLBroadcastPublishSource
  bool isRecorderActive() const override;
  foundation::Value recorderKeyValues() override;
  void startCollectInfo() override;

  // KWLBroadcastOptionViewControllerDelegate
  void broadcastOptionVC(KWLBroadcastOptionViewController& options, const foundation::Value& parameters,
                         unsigned shareType) override;
  void broadcastOptionVCSwitchCamera(KWLBroadcastOptionViewController& options, bool front) override;

 private:
  std::shared_ptr<KWLBroadcastViewController> self();
  void addOptions(const ui::Rect& bounds);
  void bindViewModel();
  void handleState(std::int32_t code);
  void scheduleReconnect();
  void endCapture();
  // What closing and ending the program share: the server's stop, pings and activities
  // stopped, the recorder stopped. False when it already ran.
  bool stopLive();
  // Waits off the main queue (bounded) for the recorder to stop, then runs `then` on the
  // main queue.
  void whenRecorderStopped(std::function<void()> then);
  // The room overlay over the preview (hidden) and the precious-gift screenshot; shown with
  // its close button and hint once the broadcast has started.
  void installRoomOverlay();
  void showRoomOverlay();

  std::shared_ptr<KWLBroadcastViewModel> viewModel_;
  std::optional<std::vector<std::shared_ptr<KWLChatGroup>>> chatGroups_;
  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<KWLRecorderStatistics> recorderStatistics_;
  std::shared_ptr<KWLBroadcastPreviewView> preview_;
  std::shared_ptr<ui::View> carrier_;
  // The double tap on the camera picture that switches cameras; made with the recorder.
  std::shared_ptr<ui::TapGestureRecognizer> switchCameraTap_;
  std::shared_ptr<KWLBroadcastOptionViewController> options_;
  std::shared_ptr<KWLBroadcastContainerViewController> overlay_;
  std::shared_ptr<KWLPreciousGiftScreenshot> preciousGiftScreenshot_;
  std::shared_ptr<RecorderEnvironment> environment_;
  std::shared_ptr<KWLNetworkWatch> networkWatch_;
  bool didRecorderInit_ = false;
  bool didExitRecorder_ = false;
  bool endedSession_ = false;
  // Read by the start on the global queue.
  std::shared_ptr<std::atomic<bool>> exiting_ = std::make_shared<std::atomic<bool>>(false);
  std::int32_t broadcastState_ = 0;
  std::int32_t networkStatus_ = -1;
  int reconnectAttempts_ = 0;
  bool reconnectScheduled_ = false;
  bool deliberateStop_ = false;
  // The recorder refused its configuration (error 4): the stop that follows keeps the
  // error's text, and nothing tries the same configuration again. Main queue.
  bool configurationRefused_ = false;
  rx::CompositeDisposable bindings_;
  std::vector<foundation::Observer> observers_;
};
