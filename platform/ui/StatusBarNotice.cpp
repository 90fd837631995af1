/*
 * Holds the state of one shared notice. The longer showWithText overloads build on the shortest,
 * which clears the old progress and timer first, and a single timer hides the notice later.
 */
#include "platform/ui/StatusBarNotice.h"

#include <algorithm>

#include "platform/foundation/Timer.h"

namespace ui {

StatusBarNotice& StatusBarNotice::shared() {
  static StatusBarNotice notice;
  return notice;
}

void StatusBarNotice::cancelTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void StatusBarNotice::showWithText(std::string text) {
  // A dismissal still pending from the last notice would hide this one early.
  cancelTimer();
  text_ = std::move(text);
  progress_.reset();
  visible_ = true;
  ++shows_;
}

void StatusBarNotice::showWithText(std::string text, double progress) {
  showWithText(std::move(text));
  // Set after the text overload, which clears the progress.
  progress_ = std::clamp(progress, 0.0, 1.0);
}

void StatusBarNotice::showWithText(std::string text, double progress, double after) {
  showWithText(std::move(text), progress);
  dismissAfter(after);
}

void StatusBarNotice::setProgress(double progress) { progress_ = std::clamp(progress, 0.0, 1.0); }

void StatusBarNotice::dismiss() {
  cancelTimer();
  visible_ = false;
}

void StatusBarNotice::dismissAfter(double seconds) {
  cancelTimer();
  // Negative delays count as zero. The text and progress stay readable after the notice hides.
  timer_ = foundation::Timer::scheduledSeconds(
      std::max(0.0, seconds), false, [this](foundation::Timer&) { visible_ = false; },
      foundation::RunLoopMode::Common);
}

void StatusBarNotice::reset() {
  cancelTimer();
  visible_ = false;
  text_.clear();
  progress_.reset();
  shows_ = 0;
}

}  // namespace ui
