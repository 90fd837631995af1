#pragma once
// The empty state of a list: the screen background with a centred grey tip, 130 points
// below the top and 30 points in from either side, wrapping over as many lines as it needs.
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class KWLEmptyView : public ui::View {
 public:
  KWLEmptyView();
  explicit KWLEmptyView(const ui::Rect& frame);

  void emptyTip(std::string text);
  // Made on first use.
  const std::shared_ptr<ui::Label>& tipLabel();
  // The "empty_icon" picture (133 by 131), made on first use and kept centred on the view;
  // it is not added to the view, so only the tip shows.
  const std::shared_ptr<ui::ImageView>& iconEmpty();

  void layoutSubviews() override;

  static constexpr double kTipTop = 130;
  static constexpr double kTipSideInset = 30;

 private:
  std::shared_ptr<ui::Label> tipLabel_;
  std::shared_ptr<ui::ImageView> iconEmpty_;
};
