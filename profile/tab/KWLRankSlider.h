#pragma once
// Level widgets of the profile rows. KWLRankSlider: a 6-point bar filled to `percentage`
// of the width (0 to 1) with a level marker centred at the end of the filled part, 3
// points right of it and 3 above the middle, showing `rank`. KWLProfileSlider: a slider
// whose thumb is computed on a track widened by 10 points each side and then inset by 10
// on every side. Main queue only.
#include <cstdint>
#include <memory>

#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
}

class KWLRankSlider : public ui::View {
 public:
  explicit KWLRankSlider(const ui::Rect& frame);
  void updateWithPercentage(double percentage, std::int64_t rank);
  double percentage() const { return percentage_; }
  std::int64_t rank() const { return rank_; }
  ui::ImageView& leftImageView() { return *leftImageView_; }
  ui::ImageView& rightImageView() { return *rightImageView_; }
  ui::Button& rankButton() { return *rankButton_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> leftImageView_, rightImageView_;
  std::shared_ptr<ui::Button> rankButton_;
  double percentage_ = 0;
  std::int64_t rank_ = 0;
};

class KWLProfileSlider : public ui::Slider {
 public:
  using ui::Slider::Slider;
  ui::Rect thumbRectForBounds(const ui::Rect& bounds, const ui::Rect& track, double value) const override;
};
