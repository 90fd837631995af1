/*
 * Places the two bar pictures and the marker from one stored fraction, and reshapes a slider's
 * thumb. updateWithPercentage stores the fraction and forces a layout, where layoutSubviews turns
 * it into frames. The constructor gives the two bar pictures no frame, so they depend on that
 * layout.
 */
#include "profile/tab/KWLRankSlider.h"

#include <string>

#include "app/ui/KWLConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

KWLRankSlider::KWLRankSlider(const ui::Rect& frame) : ui::View(frame) {
  leftImageView_ = std::make_shared<ui::ImageView>();
  leftImageView_->setImage(ui::Image::named("profile_slider_normal"));
  rightImageView_ = std::make_shared<ui::ImageView>();
  rightImageView_->setImage(ui::Image::named("profile_slider_bg"));
  addSubview(leftImageView_);
  addSubview(rightImageView_);
  rankButton_ = std::make_shared<ui::Button>(ui::Rect{0, 0, 28, 29});
  rankButton_->imageView().setContentMode(ui::ContentMode::Right);
  rankButton_->titleLabel().setTextAlignment(ui::TextAlignment::Left);
  rankButton_->titleLabel().setFont(KWLConfig::baseMediumFontWithSize(8));
  rankButton_->setContentEdgeInsets({4, 0, 0, 0});
  rankButton_->setTitleEdgeInsets({4, -5, 0, 0});
  rankButton_->setImage(ui::Image::named("level_slider_icon"));
  rankButton_->setBackgroundImage(ui::Image::named("profile_level_bg"));
  // The button only shows a picture with a number, so it takes no touches of its own.
  rankButton_->setUserInteractionEnabled(false);
  addSubview(rankButton_);
}

void KWLRankSlider::updateWithPercentage(double percentage, std::int64_t rank) {
  percentage_ = percentage;
  rank_ = rank;
  rankButton_->setTitle(std::to_string(rank));
  setNeedsDisplay();
  setNeedsLayout();
  // Applies the new frames before returning instead of at the next layout pass.
  layoutIfNeeded();
}

// With bounds 200 by 29 and a fraction of 0.25, the filled part spans x 0 to 50, the rest 50 to
// 200, and the marker is centred at (53, 11.5).
void KWLRankSlider::layoutSubviews() {
  ui::View::layoutSubviews();
  const double w = bounds().width(), h = bounds().height(), filled = w * percentage_;
  const double y = (h - 6) * 0.5;
  leftImageView_->setFrame({0, y, filled, 6});
  rightImageView_->setFrame({filled, y, w - filled, 6});
  rankButton_->setCenter({filled + 3, h * 0.5 - 3});
}

// If the base class returns a thumb at x -10 that is 48 wide, the result is at x 0 and 28 wide.
ui::Rect KWLProfileSlider::thumbRectForBounds(const ui::Rect& bounds, const ui::Rect& track, double value) const {
  const ui::Rect wide{track.x() - 10, track.y(), track.width() + 20, track.height()};
  const ui::Rect thumb = ui::Slider::thumbRectForBounds(bounds, wide, value);
  return {thumb.x() + 10, thumb.y() + 10, thumb.width() - 20, thumb.height() - 20};
}
