#pragma once
// The root screen of a signed-in user: the Watch tab, a placeholder under the centre record
// button, and the own profile tab. It is the one place that presents the player and the
// broadcaster screens (at most one of them at a time), shows the banner of a pushed
// broadcast, announces re-taps on a tab, runs the global heartbeat every 10 s while it is
// on screen and the application is active, starts the key-value load with the host
// ranking when it is created, and shows the launch prompts (permission panel, update,
// rating). Main queue only.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/KWLTabBarNotifications.h"
#include "broadcast/KWLBroadcastSelectDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpError.h"
#include "platform/ui/TabBarController.h"
#include "shell/KWLBroadcastGate.h"

class KWLAccAuthenticationModel;
class KWLBroadcast;
class KWLChatGroup;
class KWLPlayerViewController;
class KWLBroadcastViewController;
namespace foundation {
class Timer;
class SerialQueue;
}
namespace ui {
class Button;
class AlertView;
}

// User-defaults keys of the permission-panel prompt.
inline constexpr const char* kLocalAppVersionKey = "kLocalAppVersionKey";
inline constexpr const char* kAuthorizationViewShowCountKey = "kAuthorizationViewShowCountKey";

class KWLTabBarViewController : public ui::TabBarController,
                                public ui::TabBarControllerDelegate,
                                public KWLBroadcastSelectDelegate {
 public:
  // The verification refresh of the record button: answers the gate or the error.
  using AuthenticationRefresher =
      std::function<void(std::function<void(const KWLBroadcastGate&)>, std::function<void(const net::HttpError&)>)>;
  // The screens of the gate that other subsystems build: the real-name form (given the
  // bindings and a block to call after a successful submission) and the video certificate.
  // The application shell installs them at start-up; a gate whose screen is missing tells
  // the user so in a top message instead of opening nothing.
  struct VerificationScreens {
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<KWLAccAuthenticationModel>& authentication,
                                                      std::function<void()> submitted)>
        realName;
    std::function<std::shared_ptr<ui::ViewController>(const foundation::Value& bindings)> videoCertificate;
  };

  KWLTabBarViewController();
  ~KWLTabBarViewController() override;

  static constexpr double kHeartBeatSeconds = 10;
  static constexpr double kUpdateAlertDelaySeconds = 3;
  static inline const std::vector<std::int64_t> kAppUpdateLaunchTimes{0, 2, 5, 10, 19, 28};
  static inline const std::vector<std::int64_t> kAppThumbUpLaunchTimes{1, 2, 4, 8, 16, 32};

  // Presentation.
  void showPlayerViewControllerWithBroadcast(std::shared_ptr<KWLBroadcast> broadcast, unsigned long loopType);
  void showPlayerViewControllerWithBroadcastByID(std::int64_t broadcastID, unsigned long loopType);
  void dismissAllVideoPlayerCompletion(std::function<void()> completion);
  void showBroadcastViewControllerWithSelectedChatGroupArray(
      std::optional<std::vector<std::shared_ptr<KWLChatGroup>>> groups);
  void showPlayerViewControllerWhenReceiveRemoteNotificationWithBroadcast(std::shared_ptr<KWLBroadcast> broadcast);
  void showBroadcastSelectVCWithType(long type) override;
  const std::shared_ptr<KWLPlayerViewController>& playerViewController() const { return player_; }
  const std::shared_ptr<KWLBroadcastViewController>& broadcastViewController() const { return broadcaster_; }
  bool enableBroadcastNotification() const { return enableBroadcastNotification_; }
  void setEnableBroadcastNotification(bool e) { enableBroadcastNotification_ = e; }
  long lastSelectedIndex() const { return lastSelectedIndex_; }

  // The record button.
  ui::Button* recordButton() const { return recordButton_.get(); }
  void broadcastButtonClicked();
  void checkBroadcastPermission();
  void showRealNameAlertView(const KWLBroadcastGate& gate);
  void goVedioCertificate(const KWLBroadcastGate& gate);
  static void setAuthenticationRefresher(AuthenticationRefresher refresher);
  static void setVerificationScreens(VerificationScreens screens);
  static const VerificationScreens& verificationScreens();

  // Heartbeat and prompts.
  void startHeartBeat();
  void stopHeartBeat();
  void heartBeat();
  const std::shared_ptr<foundation::Timer>& globalHeartBeatTimerIfRunning() const { return heartBeatTimer_; }
  void showAuthorizationView();
  void showAppUpdateAlertIfNeeded();
  void showAppUpdateAlert();
  void prepareAppThumbUpData();
  void showAppThumbUpAlertIfNeeded();
  // Forgets that the permission prompt ran in this process (tests).
  static void resetProcessStateForTesting();

  // Platform hooks.
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void didSelectViewController(ui::TabBarController&, ui::ViewController&) override;
  bool shouldSelectViewController(ui::TabBarController&, ui::ViewController&) override { return true; }

 private:
  std::shared_ptr<KWLTabBarViewController> self();
  void buildTabs();
  void registerObservers();
  void presentPlayer(std::shared_ptr<KWLPlayerViewController> player);
  // Presents the player waiting for a dismissal to end, when nothing is presented any more.
  bool presentPendingPlayer();
  void showTopMessage(const std::string& text, double offset);

  std::shared_ptr<KWLPlayerViewController> player_;
  std::shared_ptr<KWLPlayerViewController> pendingPlayer_;  // asked for, not yet presented
  std::shared_ptr<KWLBroadcastViewController> broadcaster_;
  bool enableBroadcastNotification_ = true;
  long lastSelectedIndex_ = 0;
  std::shared_ptr<ui::Button> recordButton_;
  std::shared_ptr<foundation::Timer> heartBeatTimer_;
  std::vector<foundation::Observer> observers_;
  std::unique_ptr<foundation::SerialQueue> pingQueue_;
  std::shared_ptr<ui::AlertView> pendingUpdateAlert_;
  std::shared_ptr<void> updateAlertTimer_;
};
