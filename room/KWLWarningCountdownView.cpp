/*
 * Covers a view with a notice, counts whole seconds down in its label and fades out at zero.
 * showInView stores the count and the completion, then startTimer draws the first number and
 * leaves a repeating one-second timer to drive tick. Once the count is used up, tick calls
 * hideSelf, which hands the completion to the end of the fade.
 */
#include "room/KWLWarningCountdownView.h"

#include <cmath>
#include <string>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"

namespace {
// Rounds to the nearest whole number, so 2.6 reads as 3. A localized text without the placeholder
// comes back unchanged.
std::string countdownText(double seconds) {
  std::string format = KWLLocalizedString("%@秒后直播恢复");
  const auto at = format.find("%@");
  const std::string number = std::to_string(static_cast<long long>(std::llround(seconds)));
  if (at != std::string::npos) format.replace(at, 2, number);
  return format;
}
}  // namespace

KWLWarningCountdownView::KWLWarningCountdownView(double fadeSeconds) : ui::View(ui::Rect{}), fadeSeconds_(fadeSeconds) {}

KWLWarningCountdownView::~KWLWarningCountdownView() { stopTimer(); }

std::shared_ptr<ui::Label> KWLWarningCountdownView::addCentredLabel(double size, ui::Color color) {
  auto label = std::make_shared<ui::Label>(ui::Rect{});
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(KWLConfig::baseMediumFontWithSize(size));
  label->setTextColor(color);
  label->setNumberOfLines(0);
  addSubview(label);
  return label;
}

void KWLWarningCountdownView::showInView(ui::View& view, double seconds, std::function<void()> completion) {
  duration_ = wholeSeconds(seconds);
  // The constructor leaves timeLabel_ empty, so a derived class must have assigned it before this
  // call.
  timeLabel_->setText(countdownText(duration_));
  completion_ = std::move(completion);
  setFrame(view.bounds());
  setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view.addSubview(sharedAs<ui::View>());
  view.bringSubviewToFront(this);
  startTimer();
}

void KWLWarningCountdownView::startTimer() {
  stopTimer();
  // The repeating timer holds only a weak reference, so it does not keep the view alive.
  std::weak_ptr<KWLWarningCountdownView> weak = weakAs<KWLWarningCountdownView>();
  timer_ = foundation::Timer::scheduledSeconds(1.0, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->tick();
  });
  // Ticking at once puts 3, 2 and 1 on screen at 0, 1 and 2 seconds; the fade starts at 3.
  tick();
}

void KWLWarningCountdownView::tick() {
  // Whole, positive steps from a whole count: the count reaches exactly zero.
  if (duration_ < 0.5) {
    hideSelf();
    stopTimer();
    return;
  }
  timeLabel_->setText(countdownText(duration_));
  duration_ -= 1;
}

void KWLWarningCountdownView::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KWLWarningCountdownView::hideSelf() {
  // Emptying the member first means a second call fades again but has no completion left to run.
  auto completion = std::move(completion_);
  completion_ = nullptr;
  auto self = sharedAs<KWLWarningCountdownView>();
  ui::View::animate(fadeSeconds_, [self] { self->setAlpha(0); }, [completion](bool) {
    if (completion) completion();
  });
}
