/*
 * Supplies what is particular to the viewers' warning notice on top of the shared countdown base:
 * the fixed texts, the limits on a duration and the placement of the labels.
 */
#include "player/KWLPlayerWarningView.h"

#include <algorithm>
#include <cmath>

#include "app/core/KWLUtility.h"
#include "platform/ui/Label.h"

std::shared_ptr<KWLPlayerWarningView> KWLPlayerWarningView::make() {
  return std::shared_ptr<KWLPlayerWarningView>(new KWLPlayerWarningView());
}

KWLPlayerWarningView::KWLPlayerWarningView() : KWLWarningCountdownView(kFadeSeconds) {
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.75));
  titleLabel_ = addCentredLabel(20, ui::Color::rgb255(255, 210, 0));
  descriptionLabel_ = addCentredLabel(14, ui::Color::whiteColor());
  timeLabel_ = addCentredLabel(16, ui::Color::whiteColor());
  titleLabel_->setText(KWLLocalizedString("主播违规被警告啦"));
  descriptionLabel_->setText(KWLLocalizedString("一起监督主播文明直播，才能继续愉快玩耍"));
}

double KWLPlayerWarningView::wholeSeconds(double seconds) const {
  // Negating the comparison also catches NaN; otherwise 7.6 gives 8 and 1000 gives 600.
  if (!(seconds > 0)) return kDefaultSeconds;
  return std::min(std::round(seconds), kMaxSeconds);
}

void KWLPlayerWarningView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  // With H 400 the rows span 140 to 168, 176 to 216 and 224 to 248.
  titleLabel_->setFrame({20, H / 2 - 60, W - 40, 28});
  descriptionLabel_->setFrame({20, H / 2 - 24, W - 40, 40});
  timeLabel_->setFrame({20, H / 2 + 24, W - 40, 24});
}
