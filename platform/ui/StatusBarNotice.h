#pragma once
// Notices in the status bar: a text, or a text with progress (0...1); dismissal now or after
// a delay. A later call replaces an earlier one and cancels its pending dismissal. Times run
// on foundation::Clock. Main thread only.
#include <memory>
#include <optional>
#include <string>

namespace foundation {
class Timer;
}

namespace ui {

class StatusBarNotice {
 public:
  static StatusBarNotice& shared();

  void showWithText(std::string text);
  void showWithText(std::string text, double progress);
  void setProgress(double progress);
  void dismiss();
  void dismissAfter(double seconds);
  // Shows the text, then dismisses after the delay.
  void showWithText(std::string text, double progress, double dismissAfterSeconds);

  bool isVisible() const { return visible_; }
  const std::string& text() const { return text_; }
  std::optional<double> progress() const { return progress_; }
  int showCount() const { return shows_; }
  void reset();

 private:
  void cancelTimer();
  bool visible_ = false;
  std::string text_;
  std::optional<double> progress_;
  int shows_ = 0;
  std::shared_ptr<foundation::Timer> timer_;
};

}  // namespace ui
