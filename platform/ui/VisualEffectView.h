#pragma once
// A blur effect view: when drawn, it blurs what is already drawn beneath it in the window
// (a Gaussian of blurRadius points, sampled beyond its edges so the blur has no seam), lays
// its style's tint over that, and draws its content view's subviews on top. Keep its
// background clear (a background colour would be drawn before the blur and blurred with
// the backdrop). Corner radius clips the effect. Main thread only.
#include <memory>

#include "platform/ui/View.h"

namespace ui {

enum class BlurEffectStyle : unsigned char { ExtraLight = 0, Light, Dark };

class VisualEffectView : public View {
 public:
  explicit VisualEffectView(BlurEffectStyle style = BlurEffectStyle::Light, const Rect& frame = {});
  ~VisualEffectView() override;

  BlurEffectStyle style() const { return style_; }
  void setStyle(BlurEffectStyle s);
  // The Gaussian's standard deviation in points.
  double blurRadius() const { return blurRadius_; }
  void setBlurRadius(double r);
  // The colour laid over the blurred backdrop for a style.
  static Color tintColorForStyle(BlurEffectStyle s);

  // Put subviews here.
  View& contentView() { return *content_; }

  void layoutSubviews() override;
  void draw(GraphicsContext& context, const Rect& rect) override;

 private:
  BlurEffectStyle style_;
  double blurRadius_ = 10;
  std::shared_ptr<View> content_;
};

}  // namespace ui
