#pragma once
// The application object: its state (active, inactive, background) with the matching
// notifications, the visible windows and the key window, URLs opened in other apps (a log
// stands in for them), the icon badge, the idle timer flag, the status bar, remote
// notification registration (state that a services stand-in sets) and the alerts on
// screen. Main thread only.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui {

class AlertView;
class Window;

enum class ApplicationState : unsigned char { Active = 0, Inactive = 1, Background = 2 };
enum class StatusBarStyle : unsigned char { Default = 0, LightContent = 1 };
enum class StatusBarAnimation : unsigned char { None = 0, Fade, Slide };

// Posted on foundation::NotificationCenter::defaultCenter() with the application as object.
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
// The user took a screenshot of the screen (the window host posts it for the Print Screen key).
inline constexpr const char* kApplicationUserDidTakeScreenshotNotification = "ApplicationUserDidTakeScreenshotNotification";

class Application {
 public:
  static Application& shared();

  ApplicationState state() const { return state_; }
  // Moves through the platform's steps, posting each notification once:
  // Active -> Inactive (will resign) -> Background (did enter background),
  // Background -> Inactive (will enter foreground) -> Active (did become active).
  void setState(ApplicationState state);

  // Visible windows, lowest level first (same level: in the order shown).
  std::vector<Window*> windows() const;
  Window* keyWindow() const { return keyWindow_; }

  // Other apps: records the URL; returns canOpenURL's answer.
  bool openURL(const std::string& url);
  bool canOpenURL(const std::string& url) const;
  // Schemes other apps handle ("weixin", "itms-apps"); "http" and "https" always open.
  void setOpenableSchemes(std::set<std::string> schemes) { schemes_ = std::move(schemes); }
  const std::vector<std::string>& openedURLs() const { return openedURLs_; }

  long applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(long n) { badge_ = n; }
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
  StatusBarAnimation lastStatusBarAnimation() const { return statusBarAnimation_; }
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }

  // Remote notifications: the program asks; the push stand-in answers through the setters.
  void registerForRemoteNotifications() { ++registrationRequests_; }
  int remoteNotificationRegistrationRequests() const { return registrationRequests_; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
  void setRegisteredForRemoteNotifications(bool r) { registeredForRemote_ = r; }
  // Badge, sound and alert bits (1, 2, 4) the user allowed.
  unsigned enabledRemoteNotificationTypes() const { return remoteTypes_; }
  void setEnabledRemoteNotificationTypes(unsigned types) { remoteTypes_ = types; }

  // Alerts and action sheets being shown, oldest first.
  std::vector<std::shared_ptr<AlertView>> visibleAlerts() const { return alerts_; }
  std::shared_ptr<AlertView> topAlert() const { return alerts_.empty() ? nullptr : alerts_.back(); }

  // Back to launch state (tests).
  void reset();

 private:
  friend class Window;
  friend class AlertView;
  void windowShown(Window* w);
  void windowHidden(Window* w);
  void setKeyWindow(Window* w);
  void alertShown(std::shared_ptr<AlertView> alert);
  void alertDismissed(const AlertView* alert);
  void post(const char* name);

  ApplicationState state_ = ApplicationState::Active;
  std::vector<Window*> windows_;
  Window* keyWindow_ = nullptr;
  std::set<std::string> schemes_;
  std::vector<std::string> openedURLs_;
  long badge_ = 0;
  bool idleTimerDisabled_ = false;
  bool statusBarHidden_ = false;
  StatusBarAnimation statusBarAnimation_ = StatusBarAnimation::None;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  int registrationRequests_ = 0;
  bool registeredForRemote_ = false;
  unsigned remoteTypes_ = 0;
  std::vector<std::shared_ptr<AlertView>> alerts_;
};

}  // namespace ui
