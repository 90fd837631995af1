/*
 * Keeps the process-wide application state that windows and alerts report into. State changes walk
 * one step at a time and post through the default notification center, synchronously with the
 * loop. Windows are held as raw pointers in the order shown, so each must be hidden before it is
 * destroyed; alerts are held by shared ownership until dismissed.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

namespace ui {

Application& Application::shared() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static Application* app = new Application();
  return *app;
}

void Application::post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name, this); }

void Application::setState(ApplicationState target) {
  // state_ changes before each post, so observers read the new state. Active to Background takes
  // two passes, through Inactive; a call with the current state posts nothing.
  while (state_ != target) {
    switch (state_) {
      case ApplicationState::Active:
        state_ = ApplicationState::Inactive;
        post(kApplicationWillResignActiveNotification);
        break;
      case ApplicationState::Inactive:
        if (target == ApplicationState::Active) {
          state_ = ApplicationState::Active;
          post(kApplicationDidBecomeActiveNotification);
        } else {
          // The target can only be Background here, since Inactive would have ended the loop.
          state_ = ApplicationState::Background;
          post(kApplicationDidEnterBackgroundNotification);
        }
        break;
      case ApplicationState::Background:
        state_ = ApplicationState::Inactive;
        post(kApplicationWillEnterForegroundNotification);
        break;
    }
  }
}

std::vector<Window*> Application::windows() const {
  std::vector<Window*> out = windows_;
  // Sorts a copy: windows_ must keep show order for windowHidden.
  std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
  return out;
}

void Application::windowShown(Window* w) {
  if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
}

void Application::windowHidden(Window* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  // Key status falls to the most recently shown window left, whatever its level.
  if (keyWindow_ == w) keyWindow_ = windows_.empty() ? nullptr : windows_.back();
}

void Application::setKeyWindow(Window* w) {
  windowShown(w);
  keyWindow_ = w;
}

bool Application::canOpenURL(const std::string& url) const {
  const auto colon = url.find(':');
  // Rejects a missing or empty scheme, such as ":x".
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = url.substr(0, colon);
  return scheme == "http" || scheme == "https" || schemes_.count(scheme) > 0;
}

bool Application::openURL(const std::string& url) {
  const bool can = canOpenURL(url);
  if (can) openedURLs_.push_back(url);
  return can;
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
  statusBarHidden_ = hidden;
  statusBarAnimation_ = animation;
}

void Application::alertShown(std::shared_ptr<AlertView> alert) { alerts_.push_back(std::move(alert)); }

void Application::alertDismissed(const AlertView* alert) {
  alerts_.erase(std::remove_if(alerts_.begin(), alerts_.end(), [&](const auto& a) { return a.get() == alert; }),
                alerts_.end());
}

// Assigns fields directly, so no notifications are posted.
void Application::reset() {
  state_ = ApplicationState::Active;
  keyWindow_ = nullptr;
  windows_.clear();
  schemes_.clear();
  openedURLs_.clear();
  badge_ = 0;
  idleTimerDisabled_ = false;
  statusBarHidden_ = false;
  statusBarAnimation_ = StatusBarAnimation::None;
  statusBarStyle_ = StatusBarStyle::Default;
  registrationRequests_ = 0;
  registeredForRemote_ = false;
  remoteTypes_ = 0;
  alerts_.clear();
}

}  // namespace ui
