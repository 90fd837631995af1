#include "broadcast/overlay/KWLBroadcastWarningView.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLUtility.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

std::shared_ptr<KWLBroadcastWarningView> KWLBroadcastWarningView::make() {
  return std::shared_ptr<KWLBroadcastWarningView>(new KWLBroadcastWarningView());
}

KWLBroadcastWarningView::KWLBroadcastWarningView() : KWLWarningCountdownView(kFadeSeconds) {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.8));
  logo_ = std::make_shared<ui::ImageView>(ui::Rect{});
  logo_->setImage(ui::Image::named("broadcast_warning_logo"));
  logo_->setContentMode(ui::ContentMode::ScaleAspectFit);
  addSubview(logo_);
  descriptionLabel_ = addCentredLabel(17, ui::Color::whiteColor());
  timeLabel_ = addCentredLabel(15, ui::Color::rgb255(255, 188, 0));
  descriptionLabel_->setText(KWLUtility::KWLLocalizedString("您的直播涉嫌违规\n本次为警告\n再次违规将被停播"));
}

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
