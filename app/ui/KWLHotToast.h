#pragma once
// One line of text as a strip along the top of a view: shown for 2 seconds after the last
// message, then faded out over 0.5 seconds, after which the completion of the last message
// runs. A new message while a toast shows reuses its strip and starts the 2 seconds again;
// the completion it replaces is never called. The hide timer runs in the main run loop's
// default mode (it waits while a list is dragged). Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace foundation {
class Timer;
}
namespace ui {
class View;
}
class ToastLabel;

class KWLHotToast {
 public:
  static KWLHotToast& shareInstance();

  // An empty message shows nothing and drops `comp`. The toast always stays 2 seconds;
  // `duration` is what callers pass (2).
  void showMessage(const std::string& message, const std::shared_ptr<ui::View>& view, int duration,
                   std::function<void()> comp);

  void startTimer();
  void stopTimer();
  void autoRefresh();

  // The strip on screen, or null when no toast shows.
  std::shared_ptr<ToastLabel> toastLabel() const { return toastLabel_; }

  static constexpr double kDisplaySeconds = 2.0;
  static constexpr double kFadeSeconds = 0.5;

 private:
  KWLHotToast() = default;
  std::shared_ptr<ToastLabel> toastLabel_;
  std::shared_ptr<foundation::Timer> timer_;
  std::function<void()> action_;
};
