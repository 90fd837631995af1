#pragma once
// Gradient layers: a view that fills its bounds with a linear gradient between points in
// unit coordinates ((0, 0) top left, (1, 1) bottom right). Main thread only.
#include <any>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

class KWLGradientLayer : public ui::View {
 public:
  static std::shared_ptr<KWLGradientLayer> gradientLayerHorizontalStartColor(const ui::Color& start, const ui::Color& end);
  static std::shared_ptr<KWLGradientLayer> gradientLayerVerticalStartColor(const ui::Color& start, const ui::Color& end);
  static std::shared_ptr<KWLGradientLayer> gradientLayerSlashStartColor(const ui::Color& start, const ui::Color& end);
  static std::shared_ptr<KWLGradientLayer> gradientLayerBackSlashStartColor(const ui::Color& start, const ui::Color& end);
  // Coordinates clamped to 0...1; an empty list gives white then black; null when an element
  // is not a ui::Color.
  static std::shared_ptr<KWLGradientLayer> gradientLayerStartPoint(ui::Point start, ui::Point end,
                                                                   const std::vector<std::any>& colors);

  ui::Point startPoint() const { return start_; }
  ui::Point endPoint() const { return end_; }
  const std::vector<ui::Color>& colors() const { return colors_; }
  // The colour at a unit position along the gradient (0 start, 1 end).
  ui::Color colorAt(double t) const;

  void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;

 private:
  ui::Point start_{0.5, 0};
  ui::Point end_{0.5, 1};
  std::vector<ui::Color> colors_;
};
