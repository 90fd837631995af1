#include "player/KWLPlayerWarningView.h"

#include <cmath>

#include "app/core/KWLUtility.h"
#include "app/ui/KWLConfig.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Label.h"

namespace {
std::string countdownText(double seconds) {
  std::string format = KWLLocalizedString("%@秒后直播恢复");
  const auto at = format.find("%@");
  const std::string number = std::to_string(static_cast<long long>(std::llround(seconds)));
  if (at != std::string::npos) format.replace(at, 2, number);
  return format;
}
}  // namespace

std::shared_ptr<KWLPlayerWarningView> KWLPlayerWarningView::make() {
  return std::shared_ptr<KWLPlayerWarningView>(new KWLPlayerWarningView());
}

KWLPlayerWarningView::KWLPlayerWarningView() : ui::View(ui::Rect{}) {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.75));
  auto label = [this](double size, ui::Color color) {
    auto l = std::make_shared<ui::Label>(ui::Rect{});
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setFont(KWLConfig::baseMediumFontWithSize(size));
    l->setTextColor(color);
    l->setNumberOfLines(0);
    addSubview(l);
    return l;
  };
  titleLabel_ = label(20, ui::Color::rgb255(255, 210, 0));
  descriptionLabel_ = label(14, ui::Color::whiteColor());
  timeLabel_ = label(16, ui::Color::whiteColor());
  titleLabel_->setText(KWLLocalizedString("主播违规被警告啦"));
  descriptionLabel_->setText(KWLLocalizedString("一起监督主播文明直播，才能继续愉快玩耍"));
}

KWLPlayerWarningView::~KWLPlayerWarningView() { stopTimer(); }

void KWLPlayerWarningView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  titleLabel_->setFrame({20, H / 2 - 60, W - 40, 28});
  descriptionLabel_->setFrame({20, H / 2 - 24, W - 40, 40});
  timeLabel_->setFrame({20, H / 2 + 24, W - 40, 24});
}

void KWLPlayerWarningView::showInView(ui::View& view, double seconds, std::function<void()> completion) {
  duration_ = seconds > 0 && std::isfinite(seconds) ? std::round(seconds) : kDefaultSeconds;
  timeLabel_->setText(countdownText(duration_));
  completion_ = std::move(completion);
  setFrame(view.bounds());
  setAutoresizingMask(ui::Autoresizing::FlexibleSize);
  view.addSubview(sharedAs<ui::View>());
  view.bringSubviewToFront(this);
  startTimer();
}

void KWLPlayerWarningView::startTimer() {
  stopTimer();
  std::weak_ptr<KWLPlayerWarningView> weak = weakAs<KWLPlayerWarningView>();
  timer_ = foundation::Timer::scheduledSeconds(1, true, [weak](foundation::Timer&) {
    if (auto self = weak.lock()) self->tick();
  });
  tick();
}

void KWLPlayerWarningView::tick() {
  if (duration_ <= 0) {
    hideSelf();
    stopTimer();
    return;
  }
  timeLabel_->setText(countdownText(duration_));
  duration_ -= 1;
}

void KWLPlayerWarningView::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KWLPlayerWarningView::hideSelf() {
  auto completion = completion_;
  ui::View::animate(0.3, [self = sharedAs<KWLPlayerWarningView>()] { self->setAlpha(0); }, [completion](bool) {
    if (completion) completion();
  });
}
