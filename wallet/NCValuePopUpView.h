#pragma once
// The bubble of a value slider: a rounded box with an arrow at its bottom that points at
// the thumb, the value as centred text, and a fill that is one colour or a gradient of
// colours along the slider's range (the animation offset, 0 to 1, picks the colour on
// screen). It grows in from half size with a spring when shown and shrinks and fades when
// hidden. The arrow can move sideways (setArrowCenterOffset) so the box stays inside the
// slider while the arrow still points at the thumb. Ignores touches. Main queue only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

class NCValuePopUpViewDelegate {
 public:
  virtual ~NCValuePopUpViewDelegate() = default;
  // The value's fraction of the slider's range.
  virtual double currentValueOffset() = 0;
  virtual void colorAnimationDidStart() = 0;
  virtual void popUpViewDidHide() = 0;
};

class NCValuePopUpView : public ui::View {
 public:
  static constexpr double kArrowLength = 13;

  explicit NCValuePopUpView(const ui::Rect& frame);

  void setDelegate(std::weak_ptr<NCValuePopUpViewDelegate> delegate) { delegate_ = std::move(delegate); }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);

  // The fill on screen: the gradient's colour at the animation offset, else the single one.
  ui::Color color() const;
  // One colour; drops a gradient.
  void setColor(const ui::Color& color);
  // The colour on screen with full alpha.
  ui::Color opaqueColor() const;
  void setTextColor(const ui::Color& color);
  void setFont(const ui::Font& font);
  // Replaces the text, keeping its colour and font; nullopt does nothing.
  void setString(const std::optional<std::string>& text);
  const std::string& text() const { return text_.text(); }
  // A gradient: colours at key times (fractions 0 to 1, one per colour).
  void setAnimatedColors(const std::vector<ui::Color>& colors, const std::vector<double>& keyTimes);
  bool hasAnimatedColors() const { return animatedColors_.size() >= 2; }
  void setAnimationOffset(double offset) { animationOffset_ = offset; }
  double animationOffset() const { return animationOffset_; }
  double arrowCenterOffset() const { return arrowCenterOffset_; }
  void setArrowCenterOffset(double offset);
  // Puts the text in and returns the bubble size it needs (arrow included).
  ui::Size popUpSizeForString(const std::string& text);

  void show();
  void hide();

  // The outline as drawn: the box and the arrow's tip, left and right corners.
  ui::Rect outlineBox() const;
  std::vector<ui::Point> arrowPoints() const;
  ui::Rect textFrame() const { return textFrame_; }

  void layoutSubviews() override;
  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;
  View* hitTest(ui::Point) override { return nullptr; }

 private:
  ui::AffineTransform scaleAboutArrow(double scale) const;

  std::weak_ptr<NCValuePopUpViewDelegate> delegate_;
  double cornerRadius_ = 4;
  ui::Color color_ = ui::Color::clearColor();
  std::vector<ui::Color> animatedColors_;
  std::vector<double> keyTimes_;
  double animationOffset_ = 0;
  double arrowCenterOffset_ = 0;
  ui::AttributedString text_{" "};
  std::optional<ui::Font> font_;
  ui::Color textColor_ = ui::Color::whiteColor();
  ui::Size lastSize_{-1, -1};
  ui::Rect textFrame_;
};
