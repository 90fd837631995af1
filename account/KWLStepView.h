#pragma once
// The four-step bar at the top of the real-name form: a round marker per step with its
// caption ("个人信息", "证件正面", "证件反面", "手持证件") and connectors between them. Steps
// before the current one are ticked, the current one shows its number, later ones are grey.
// Main queue only.
#include <array>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}

class KWLStepView : public ui::View {
 public:
  static std::shared_ptr<KWLStepView> stepView();
  explicit KWLStepView(const ui::Rect& frame);

  // Shows step `step` (1 to 4) as current.
  void updateWithStep(long step);

  ui::Button& stepButton(int i) { return *stepButtons_.at(static_cast<std::size_t>(i - 1)); }
  ui::Label& stepLabel(int i) { return *labels_.at(static_cast<std::size_t>(i - 1)); }
  ui::View& lineView(int i) { return *lines_.at(static_cast<std::size_t>(i - 1)); }  // 1: between markers 1 and 2

  static ui::Color activeColor();
  static ui::Color inactiveColor();

 private:
  std::array<std::shared_ptr<ui::Button>, 4> stepButtons_;
  std::array<std::shared_ptr<ui::Label>, 4> labels_;
  std::array<std::shared_ptr<ui::View>, 3> lines_;
};
