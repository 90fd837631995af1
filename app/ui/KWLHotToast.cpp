/*
 * Shows a message on a strip, waits on a timer, then fades the strip and runs the stored
 * completion. The strip, the timer and the completion are shared by successive messages, so a new
 * message replaces the text and completion and restarts the wait.
 */
#include "app/ui/KWLHotToast.h"

#include "app/core/NSTimer+KWLBlockSupport.h"
#include "app/ui/ToastLabel.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

KWLHotToast& KWLHotToast::shareInstance() {
  // Never destroyed, so the timer and animation blocks may hold a plain `this`.
  static KWLHotToast* instance = new KWLHotToast();
  return *instance;
}

void KWLHotToast::showMessage(const std::string& message, const std::shared_ptr<ui::View>& view, int,
                              std::function<void()> comp) {
  // Returning here leaves a toast already showing, its timer and its completion as they were.
  if (message.empty() || !view) return;
  if (!toastLabel_) toastLabel_ = std::make_shared<ToastLabel>();
  toastLabel_->setMessageText(message);
  view->addSubview(toastLabel_);
  startTimer();
  action_ = std::move(comp);
}

void KWLHotToast::startTimer() {
  stopTimer();
  timer_ = kwl_scheduledTimerWithTimeInterval(kDisplaySeconds, [this] { autoRefresh(); }, true);
}

void KWLHotToast::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KWLHotToast::autoRefresh() {
  auto label = toastLabel_;
  if (!label) {
    stopTimer();
    return;
  }
  ui::View::animate(
      kFadeSeconds, [label] { label->setAlpha(0); },
      [this, label](bool) {
        label->removeFromSuperview();
        if (toastLabel_ == label) toastLabel_.reset();
        stopTimer();
        // The completion is taken out of the field before it runs, so it can show another toast
        // without its new completion being cleared.
        auto action = std::move(action_);
        action_ = nullptr;
        if (action) action();
      });
}
