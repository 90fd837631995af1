#include "broadcast/overlay/KWLBroadcastWarningView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
std::string countdownText(double seconds) {
  std::string format = KWLUtility::KWLLocalizedString("%@秒后直播恢复");
  const auto at = format.find("%@");
  const std::string number = std::to_string(static_cast<long long>(std::llround(seconds)));
  if (at != std::string::npos) format.replace(at, 2, number);
  return format;
}
}  // namespace

std::shared_ptr<KWLBroadcastWarningView> KWLBroadcastWarningView::make() {
  return std::shared_ptr<KWLBroadcastWarningView>(new KWLBroadcastWarningView());
}

KWLBroadcastWarningView::KWLBroadcastWarningView() : ui::View(ui::Rect{}) {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.8));
  logo_ = std::make_shared<ui::ImageView>(ui::Rect{});
  logo_->setImage(ui::Image::named("broadcast_warning_logo"));
  logo_->setContentMode(ui::ContentMode::ScaleAspectFit);
  addSubview(logo_);
  auto label = [this](double size, ui::Color color) {
    auto l = std::make_shared<ui::Label>(ui::Rect{});
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setFont(KWLConfig::baseMediumFontWithSize(size));
    l->setTextColor(color);
    l->setNumberOfLines(0);
    addSubview(l);
    return l;
  };
  descriptionLabel_ = label(17, ui::Color::whiteColor());
  timeLabel_ = label(15, ui::Color::rgb255(255, 188, 0));
  descriptionLabel_->setText(KWLUtility::KWLLocalizedString("您的直播涉嫌违规\n本次为警告\n再次违规将被停播"));
}

KWLBroadcastWarningView::~KWLBroadcastWarningView() { stopTimer(); }

void KWLBroadcastWarningView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  logo_->setFrame({W / 2 - 36, H / 2 - 150, 72, 72});
  descriptionLabel_->setFrame({20, H / 2 - 66, W - 40, 84});
  timeLabel_->setFrame({20, H / 2 + 30, W - 40, 24});
}

double KWLBroadcastWarningView::countedSeconds(double seconds) {
  const double whole = std::isfinite(seconds) ? std::round(seconds) : 0;
  return whole > 0 ? std::min(whole, kMaxSeconds) : kDefaultSeconds;
}

void KWLBroadcastWarningView::showInView(ui::View& view, double seconds, std::function<void()> completion) {
  duration_ = countedSeconds(seconds);
  timeLabel_->setText(countdownText(duration_));
  completionBlock_ = std::move(completion);
  setFrame(view.bounds());
  setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view.addSubview(sharedAs<ui::View>());
  view.bringSubviewToFront(this);
  startTimer();
}

void KWLBroadcastWarningView::startTimer() {
  stopTimer();
  std::weak_ptr<KWLBroadcastWarningView> weak = weakAs<KWLBroadcastWarningView>();
  timer_ = foundation::Timer::scheduledSeconds(1.0, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->tick();
  });
  tick();
}

void KWLBroadcastWarningView::tick() {
  // Whole, positive steps from a whole count: the count reaches exactly zero.
  if (duration_ < 0.5) {
    hideSelf();
    stopTimer();
    return;
  }
  timeLabel_->setText(countdownText(duration_));
  duration_ -= 1;
}

void KWLBroadcastWarningView::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KWLBroadcastWarningView::hideSelf() {
  auto completion = std::move(completionBlock_);
  completionBlock_ = nullptr;
  auto self = sharedAs<KWLBroadcastWarningView>();
  ui::View::animate(kFadeSeconds, [self] { self->setAlpha(0); }, [completion](bool) {
    if (completion) completion();
  });
}
